/*
 * Checks the text rules at their edges, mostly with tables of literal cases. The constexpr
 * functions are also tested by static_assert, so a wrong result there stops the build instead of
 * failing a run.
 */
#include <gtest/gtest.h>

#include <string>

#include "textkit/text.h"

namespace {

using namespace textkit;

TEST(AsciiCase, OnlyAsciiLettersChange) {
  // The characters @ [ ` { are the direct neighbours of A, Z, a and z, so a range that is off by
  // one shows up here.
  EXPECT_EQ("az9_\xe4\xc4\xff[`{@", LowerAscii("AZ9_\xe4\xc4\xff[`{@"));
  EXPECT_EQ('A', AsciiUpper('a'));
  EXPECT_EQ('\xe4', AsciiUpper('\xe4'));
  static_assert(AsciiLower('Q') == 'q' && AsciiLower('q') == 'q' && AsciiUpper('z') == 'Z');
}

TEST(AsciiCase, ComparisonIgnoresAsciiCaseAndOrdersBytesAsUnsigned) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"W_Main", "w_main", 0},
      {"abc", "abd", -1},
      {"ab", "abc", -1},
      {"abc", "AB", 1},
      {"\xe4", "\xc4", 1},  // not letters: compared as they are
      {"z", "\x80", -1},    // bytes of 128 and above come after ASCII
      {"", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.order, CompareIgnoringAsciiCase(c.a, c.b)) << c.a << " / " << c.b;
    // Swapping the arguments must flip the sign, which also covers the opposite order of each
    // case.
    EXPECT_EQ(c.order, -CompareIgnoringAsciiCase(c.b, c.a)) << c.a << " / " << c.b;
    EXPECT_EQ(c.order == 0, EqualIgnoringAsciiCase(c.a, c.b)) << c.a << " / " << c.b;
  }
}

bool LeadsAt0x81(unsigned char byte) { return byte == 0x81; }

TEST(FittingLength, NeverEndsInsideATwoByteCharacter) {
  // The literal is split because a hex escape takes in every hex digit that follows: "\x81b" would
  // not end after 81.
  const std::string text =
      "a\x81"
      "bc\x81"
      "d";  // a, two-byte \x81b, c, two-byte \x81d
  // The text is six bytes. Room 2 keeps 1, since the pair at offsets 1 and 2 would be cut, and
  // room 5 keeps 4 for the same reason. Room 9 takes the whole text, and a null test cuts at
  // exactly the room given.
  const struct {
    std::size_t room;
    LeadByteTest lead;
    std::size_t expected;
  } cases[] = {
      {0, LeadsAt0x81, 0}, {1, LeadsAt0x81, 1}, {2, LeadsAt0x81, 1}, {3, LeadsAt0x81, 3}, {4, LeadsAt0x81, 4},
      {5, LeadsAt0x81, 4}, {6, LeadsAt0x81, 6}, {9, LeadsAt0x81, 6}, {2, nullptr, 2},     {5, nullptr, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FittingLength(text, c.room, c.lead)) << "room " << c.room;
  }
}

TEST(OnOneLine, EachLineBreakOfAnyKindBecomesOneSeparator) {
  EXPECT_EQ("one two three four", OnOneLine("one\r\ntwo\nthree\rfour", " "));
  // The breaks before x are CR LF, LF, CR and CR LF, hence four separators.
  EXPECT_EQ("||||x|", OnOneLine("\r\n\n\r\r\nx\n", "|"));
  EXPECT_EQ("a, b", OnOneLine("a\r\nb", ", "));
  EXPECT_EQ("", OnOneLine("", " "));
}

TEST(Low16, KeepsTheLowBitsTakenAsSigned) {
  // 65525 is 0xFFF5, which is 65525 - 65536 = -11 when signed; 0x10005 loses its bit 16 and leaves
  // 5.
  static_assert(Low16(65525) == -11 && Low16(0x10005) == 5 && Low16(0x7FFF) == 32767 && Low16(-1) == -1);
  static_assert(Low16(0x8000) == -32768);
}

}  // namespace
