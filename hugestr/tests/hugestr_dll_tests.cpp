// hugestr.dll driven as a host drives it: by ordinal, __stdcall, 32-bit arguments.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>

#include "hostkit/host_module.h"
#include "hugestr.h"
#include "hugestr_exports.h"
#include "hugestr_ordinals.h"
#include "testing/fixtures/export_table.h"

namespace {

using hostkit::Arg;
using hostkit::PointerFrom;
using U32 = std::uint32_t;

// GoogleTest builds a new fixture for each test. The member `dll` is initialised before the
// constructor's body runs, so BindEvery gets a module that is already constructed.
class HugestrDll : public ::testing::Test, protected exports::Hugestr {
 protected:
  HugestrDll() { BindEvery(dll); }
  hostkit::HostModule dll{"hugestr.dll"};
};

TEST_F(HugestrDll, ExportsEachFunctionUnderItsNameAndOrdinal) {
  fixtures::ExpectExportTable(dll, exports::kHugestrSignatures, HUGESTR_ORDINAL_LAST);
}

TEST_F(HugestrDll, LoadReturnsZeroWhateverItIsGiven) {
  EXPECT_EQ(0, LoadHUGESTR(0));
  EXPECT_EQ(0, LoadHUGESTR(0xFFFFFFFFu));
}

TEST_F(HugestrDll, CaseChangeTouchesOnlyAsciiLettersWhateverTheHostLocale) {
  // A null text comes back as null.
  EXPECT_EQ(0u, Hstrupr(0));
  EXPECT_EQ(0u, Hstrlwr(0));
  // A host that switched its C run-time to a Western code page must still see
  // bytes of 128 and above unchanged.
  ASSERT_NE(nullptr, std::setlocale(LC_ALL, ".1252"));
  // In code page 1252, 0xE4 and 0xC4 are the small and capital form of one letter, so a case
  // change that followed the locale would alter one of them. The underscore also ends the hex
  // escape before the 'm'.
  char text[] = "aZ9\xe4\xc4_m\xff";
  EXPECT_EQ(Arg(text), Hstrupr(Arg(text)));
  EXPECT_STREQ("AZ9\xe4\xc4_M\xff", text);
  EXPECT_EQ(Arg(text), Hstrlwr(Arg(text)));
  EXPECT_STREQ("az9\xe4\xc4_m\xff", text);
  // The locale belongs to the whole process and would otherwise carry over into later tests.
  std::setlocale(LC_ALL, "C");
}

TEST_F(HugestrDll, LengthCopyAndOverlappingCopy) {
  EXPECT_EQ(0, Hstrlen(Arg("")));
  EXPECT_EQ(6, Hstrlen(Arg("abcdef")));
  char buffer[16];
  EXPECT_EQ(Arg(buffer), Hstrcpy(Arg(buffer), Arg("abcdef")));
  EXPECT_STREQ("abcdef", buffer);
  // The destination starts inside the source. A plain forward copy would overwrite "cdef" and the
  // terminator before reading them; a move keeps "ab" in front and puts the whole "abcdef" behind
  // it.
  Hstrcpy(Arg(buffer + 2), Arg(buffer));  // moves like memmove
  EXPECT_STREQ("ababcdef", buffer);
}

TEST_F(HugestrDll, BoundedCopyClampsItsCountAndAlwaysTerminates) {
  const struct {
    std::int32_t count;
    const char* expected;
  } cases[] = {{-5, ""}, {0, ""}, {3, "abc"}, {6, "abcdef"}, {100, "abcdef"}};
  for (const auto& c : cases) {
    // Count 6 equals the source's length and 100 is more than this buffer holds, so the copy has
    // to stop at the source's end.
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Arg(buffer), Hstrncpy(Arg(buffer), Arg("abcdef"), static_cast<U32>(c.count)));
    EXPECT_STREQ(c.expected, buffer) << "count " << c.count;
    // strncpy would fill the rest of the count with zeros. Here the byte after the terminator must
    // keep its 'x': for count 100 that is index 7.
    EXPECT_EQ('x', buffer[std::strlen(c.expected) + 1]) << "no padding after the terminator";
  }
}

TEST_F(HugestrDll, FillUsesTheLowByteAndIgnoresCountsBelowOne) {
  char buffer[] = "abcdef";
  Hmemset(Arg(buffer), 0x141, 0);
  // As an unsigned number -3 would be a count of almost 4 GB, so the sign must be respected.
  Hmemset(Arg(buffer), 0x141, static_cast<U32>(-3));
  EXPECT_STREQ("abcdef", buffer);
  // The low byte of 0x141 is 0x41, 'A'.
  Hmemset(Arg(buffer), 0x141, 3);
  EXPECT_STREQ("AAAdef", buffer);
}

TEST_F(HugestrDll, UnknownSearchKindIsRejectedWithoutReadingTheTexts) {
  // Both texts are null, so reading either would crash. 0x100 shows that the kind counts in full
  // and not by its low byte, as characters do.
  for (U32 kind : {3u, 0xFFFFFFFFu, 0x100u}) EXPECT_EQ(HUGESTR_BAD_SEARCH_KIND, Hstrfunc(0, 0, kind)) << kind;
}

TEST_F(HugestrDll, SearchesReportZeroBasedPositions) {
  constexpr U32 kSubstring = HUGESTR_SEARCH_SUBSTRING, kAnyOf = HUGESTR_SEARCH_ANY_OF,
                kLastChar = HUGESTR_SEARCH_LAST_CHAR;
  const char* text = "abcabc";
  const struct {
    U32 kind;
    const char* pattern;
    std::int32_t expected;
  } cases[] = {
      {kSubstring, "bc", 1},   {kSubstring, "abc", 0}, {kSubstring, "cab", 2},
      {kSubstring, "xyz", -1}, {kSubstring, "", 0},    {kSubstring, "abcabcd", -1},
      {kAnyOf, "xc", 2},       {kAnyOf, "cb", 1},      {kAnyOf, "xyz", -1},
      {kAnyOf, "", -1},        {kLastChar, "b", 4},    {kLastChar, "bzz", 4},
      {kLastChar, "x", -1},    {kLastChar, "", 6},
  };
  // The any-of search reports the earliest place in the text whatever the order of the set: "cb"
  // gives 1, for the 'b'. The last-character search uses only the pattern's first byte, so "bzz"
  // gives 4 like "b", and an empty pattern gives 6, the terminator's position.
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Hstrfunc(Arg(text), Arg(c.pattern), c.kind)) << "kind " << c.kind << " pattern " << c.pattern;
  }
  EXPECT_EQ(1, Hstrstrn(Arg(text), Arg("bc")));
  EXPECT_EQ(4, Hstrrchrn(Arg(text), 'b'));
  EXPECT_EQ(2, Hstrpbrkn(Arg(text), Arg("xc")));
  EXPECT_EQ(-1, Hstrstrn(Arg(text), Arg("cc")));
  EXPECT_EQ(-1, Hstrpbrkn(Arg(text), Arg("")));
}

TEST_F(HugestrDll, PointerFormsPointIntoTheCallersText) {
  const char* text = "abcabc";
  EXPECT_EQ(Arg(text + 1), Hstrstr(Arg(text), Arg("bc")));
  EXPECT_EQ(Arg(text + 4), Hstrrchr(Arg(text), 'b'));
  EXPECT_EQ(Arg(text + 2), Hstrpbrk(Arg(text), Arg("xc")));
  EXPECT_EQ(Arg(text + 1), Hstrchr(Arg(text), 'b'));
  // Where the position form gives -1, the pointer form must give null and not an address just
  // before the text.
  EXPECT_EQ(0u, Hstrstr(Arg(text), Arg("zz")));
  EXPECT_EQ(0u, Hstrrchr(Arg(text), 'z'));
  EXPECT_EQ(0u, Hstrpbrk(Arg(text), Arg("z")));
  EXPECT_EQ(0u, Hstrchr(Arg(text), 'z'));
}

TEST_F(HugestrDll, ZeroCharacterAndEmptyPatterns) {
  const char* text = "abcabc";
  EXPECT_EQ(Arg(text), Hstrstr(Arg(text), Arg("")));
  EXPECT_EQ(Arg(text), Hstrchr(Arg(text), 0));  // the empty text matches at once
  EXPECT_EQ(6, Hstrrchrn(Arg(text), 0));        // the terminator
  EXPECT_EQ(Arg(text + 6), Hstrrchr(Arg(text), 0));
}

TEST_F(HugestrDll, CharacterArgumentsCountByTheirLowByte) {
  const char* text = "abcabc";
  EXPECT_EQ(Arg(text + 1), Hstrchr(Arg(text), 0x162));
  EXPECT_EQ(4, Hstrrchrn(Arg(text), 0x162));
  // A host that widens a signed byte sends such set upper bits; 0x62, 'b', is all that counts.
  EXPECT_EQ(Arg(text + 4), Hstrrchr(Arg(text), 0xFFFFFF62u));
  EXPECT_EQ(Arg(text), Hstrchr(Arg(text), 0x100));  // low byte 0: the empty text
}

// Texts at and beyond 150000 characters are searched whole, and the caller's
// text is left as it was.
TEST_F(HugestrDll, LongTextsAreSearchedWhole) {
  for (std::size_t length : {150000u, 150001u, 400000u}) {
    std::string text(length, 'a');
    // The only 'y' is close to the start, so finding it as the last one means that the search
    // covered the whole text.
    text[10] = 'y';
    text.replace(length - 3, 2, "xz");  // "xz" ends one character before the end
    const std::string original = text;
    SCOPED_TRACE(length);
    EXPECT_EQ(static_cast<std::int32_t>(length - 3), Hstrstrn(Arg(text.c_str()), Arg("xza")));
    // The set names 'z' first, but 'x' stands one place earlier in the text and decides the
    // result.
    EXPECT_EQ(static_cast<std::int32_t>(length - 3), Hstrpbrkn(Arg(text.c_str()), Arg("zx")));
    EXPECT_EQ(static_cast<std::int32_t>(length - 2), Hstrrchrn(Arg(text.c_str()), 'z'));
    EXPECT_EQ(10, Hstrrchrn(Arg(text.c_str()), 'y'));
    EXPECT_EQ(static_cast<std::int32_t>(length - 1), Hstrrchrn(Arg(text.c_str()), 'a'));
    EXPECT_EQ(static_cast<std::int32_t>(length), Hstrrchrn(Arg(text.c_str()), 0));
    EXPECT_EQ(-1, Hstrstrn(Arg(text.c_str()), Arg("zz")));
    EXPECT_EQ(Arg(text.c_str() + length - 3), Hstrstr(Arg(text.c_str()), Arg("xz")));
    // Catches a search that writes to the caller's text and doesn't restore it.
    EXPECT_EQ(original, text);
  }
}

TEST_F(HugestrDll, MatchStraddlingThe150000thCharacterIsFound) {
  std::string text(300000, 'a');
  // Index 149999 is the 150000th character, so "wx" lies within that length and "yz" beyond it. A
  // search in two separate pieces would miss the match.
  text.replace(149998, 4, "wxyz");
  EXPECT_EQ(149998, Hstrstrn(Arg(text.c_str()), Arg("wxyz")));
  // 'x' at 149999 comes before 'y' at 150000, though the set lists 'y' first.
  EXPECT_EQ(149999, Hstrpbrkn(Arg(text.c_str()), Arg("yx")));
}

}  // namespace
