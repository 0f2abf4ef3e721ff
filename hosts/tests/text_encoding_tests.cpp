// Text between the libraries' code pages, UTF-8 and UTF-16, and the letters
// of a code page in either case.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "hosts/libseek/text_encoding_win32.h"
#include "hosts/seekhost/code_page_case.h"

namespace libseek {
namespace {

TEST(TextEncoding, ConvertsBetweenCodePagesThroughUtf16) {
  struct Case {
    std::uint32_t from, to;
    std::string text, expected;
  };
  const Case cases[] = {
      {1252, CP_UTF8, "caf\xE9", "caf\xC3\xA9"},
      {CP_UTF8, 1252, "caf\xC3\xA9", "caf\xE9"},
      {CP_UTF8, 1250, "\xC4\x8D", "\xE8"},      // c with caron
      {1250, 1252, "\xE8", "c"},                // 1252 has none: the closest letter
      {CP_UTF8, 1252, "\xE2\x82\xAC", "\x80"},  // the euro sign
      {CP_UTF8, 1252, "\xE4\xB8\xAD", "?"},     // a character 1252 lacks
      {1252, CP_UTF8, "plain ASCII", "plain ASCII"},
      {1252, 1252, "\xE9\x80", "\xE9\x80"},
      {1252, CP_UTF8, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, CodePageToCodePage(c.from, c.to, c.text)) << c.from << " -> " << c.to << ": " << c.text;
  }
  EXPECT_EQ(std::wstring(L"caf\u00E9"), CodePageToWide(1252, "caf\xE9"));
  EXPECT_EQ("caf\xC3\xA9", WideToCodePage(CP_UTF8, L"caf\u00E9"));
}

TEST(TextEncoding, TellsTextsThatACodePageCannotHoldExactly) {
  EXPECT_TRUE(HoldsExactly(1252, L"caf\u00E9 \u20AC"));
  EXPECT_TRUE(HoldsExactly(1252, L""));
  EXPECT_FALSE(HoldsExactly(1252, L"\u65E5\u672C"));  // no default character
  EXPECT_FALSE(HoldsExactly(1252, L"\u0100"));        // no best-fit letter (A)
  EXPECT_FALSE(HoldsExactly(1252, L"a\u0107"));
  EXPECT_TRUE(HoldsExactly(1250, L"\u0107"));
  EXPECT_TRUE(HoldsExactly(CP_UTF8, L"\u65E5\u672C"));
}

}  // namespace
}  // namespace libseek

namespace seekhost {
namespace {

// Every letter of a single-byte code page has its other case there, as
// Windows knows it; a double-byte code page's bytes are no letters.
TEST(CodePageCase, GivesEachLetterOfTheCodePageItsOtherCase) {
  struct Case {
    std::uint32_t code_page;
    unsigned char byte, lower, upper;
  };
  const Case cases[] = {
      {1252, 'A', 'a', 'A'},     {1252, 0xC9, 0xE9, 0xC9},  // E acute
      {1252, 0xE9, 0xE9, 0xC9},  {1252, 0xFF, 0xFF, 0x9F},  // y diaeresis, whose capital 1252 has at 0x9F
      {1252, 0xDF, 0xDF, 0xDF},  {1252, 0xD7, 0xD7, 0xD7},  // sharp s has no capital here; the sign of times
      {1250, 0xC8, 0xE8, 0xC8},  {1251, 0xC0, 0xE0, 0xC0},  // C caron; Cyrillic A
      {28591, 0xFF, 0xFF, 0xFF},                            // Latin-1 lacks capital y diaeresis
  };
  for (const Case& c : cases) {
    const CaseTable* table = CaseTableOf(c.code_page);
    ASSERT_NE(nullptr, table) << c.code_page;
    EXPECT_EQ(c.lower, table->lower[c.byte]) << c.code_page << ": " << int{c.byte};
    EXPECT_EQ(c.upper, table->upper[c.byte]) << c.code_page << ": " << int{c.byte};
  }
  EXPECT_EQ(nullptr, CaseTableOf(932));
  EXPECT_EQ(nullptr, CaseTableOf(65001));
  EXPECT_EQ(CaseTableOf(GetACP()), CaseTableOf(0));

  SearchRequest request;
  request.ignore_case = true;
  request.code_page = 1252;
  EXPECT_EQ(CaseTableOf(1252), MatchRulesOf(request).case_table);
  request.ignore_case = false;
  EXPECT_EQ(nullptr, MatchRulesOf(request).case_table);
}

}  // namespace
}  // namespace seekhost
