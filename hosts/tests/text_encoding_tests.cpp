// Text between the libraries' code pages, UTF-8 and UTF-16.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "text_encoding_win32.h"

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
