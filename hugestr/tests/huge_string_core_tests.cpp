// The core's searches against plain reference implementations, on texts
// chosen to exercise the two-way matcher's periodic and aperiodic paths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "hugestr/core/huge_string.h"

namespace {

// The references turn the C library's pointer into the core's form of result: a zero-based
// position, or -1 for null.
std::int32_t ReferenceStrstr(const std::string& text, const std::string& pattern) {
  const char* match = std::strstr(text.c_str(), pattern.c_str());
  return match ? static_cast<std::int32_t>(match - text.c_str()) : -1;
}

std::int32_t ReferenceStrpbrk(const std::string& text, const std::string& set) {
  const char* match = std::strpbrk(text.c_str(), set.c_str());
  return match ? static_cast<std::int32_t>(match - text.c_str()) : -1;
}

std::int32_t ReferenceStrrchr(const std::string& text, char c) {
  const char* match = std::strrchr(text.c_str(), c);
  return match ? static_cast<std::int32_t>(match - text.c_str()) : -1;
}

// The alphabet runs from 'a' to alphabet_end inclusive, so an alphabet_end of 'a' gives a text of
// one repeated letter.
std::string RandomText(std::mt19937& random, std::size_t length, char alphabet_end) {
  std::uniform_int_distribution<int> letter('a', alphabet_end);
  std::string text(length, ' ');
  for (char& c : text) c = static_cast<char>(letter(random));
  return text;
}

TEST(HugeStringCore, SubstringSearchAgreesWithStrstrOnSmallAlphabets) {
  // A fixed seed makes a failing round come up again on the next run.
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    // The alphabets are a, a-b, a-c and a-z in turn. The small ones make repeats and near matches
    // frequent, which is where a skip that goes too far would show.
    const char alphabet_end = "abcz"[round % 4];
    const std::string text = RandomText(random, random() % 200, alphabet_end);
    std::string pattern = RandomText(random, 1 + random() % 12, alphabet_end);
    // Every third round cuts the pattern out of the text, so that a match is certain. The size
    // check keeps the modulus above zero: with 5 characters, start is 0 to 2 and the pattern has 1
    // to 5 - start characters.
    if (round % 3 == 0 && text.size() > 4) {
      const std::size_t start = random() % (text.size() - 2);
      pattern = text.substr(start, 1 + random() % (text.size() - start));
    }
    ASSERT_EQ(ReferenceStrstr(text, pattern), hugestr::FindSubstring(text.c_str(), pattern.c_str()))
        << "text " << text << " pattern " << pattern;
  }
}

TEST(HugeStringCore, SubstringSearchHandlesPeriodicPatterns) {
  // Here a failed attempt overlaps the next candidate, so the shift must not jump over it. In
  // "abababababc" the pattern "ababc" almost matches at 0, 2 and 4 before it stands at 6.
  // "zzzzzzz" is one character longer than its text, and "bbbbb" is broken by the 'a'.
  const struct {
    std::string text, pattern;
  } cases[] = {
      {"aaaaaaaaab", "aaab"},       {"abababababc", "ababc"}, {"abaabaabaab", "abaabaab"},
      {"aabaabaabaaab", "aabaaab"}, {"xyxyxyxyyxy", "xyyxy"}, {"zzzzzz", "zzzzzzz"},
      {"bbbbabbbb", "bbbbb"},       {"abcabcabd", "abcabd"},  {"baaaab", "aaaab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReferenceStrstr(c.text, c.pattern), hugestr::FindSubstring(c.text.c_str(), c.pattern.c_str()))
        << c.text << " / " << c.pattern;
  }
}

TEST(HugeStringCore, SetAndLastCharacterSearchesAgreeWithTheCLibrary) {
  std::mt19937 random(777);
  for (int round = 0; round < 5000; ++round) {
    const std::string text = RandomText(random, random() % 100, 'h');
    // The set has 0 to 6 letters. An empty set must find nothing, and letters beyond 'h' never
    // occur in the text.
    const std::string set = RandomText(random, random() % 7, 'z');
    ASSERT_EQ(ReferenceStrpbrk(text, set), hugestr::FindFirstOf(text.c_str(), set.c_str())) << text << " / " << set;
    // The character runs from 'a' to 'j'. The text stops at 'h', so 'i' and 'j' test the result
    // for an absent character.
    const char c = static_cast<char>('a' + random() % 10);
    ASSERT_EQ(ReferenceStrrchr(text, c), hugestr::FindLast(text.c_str(), static_cast<unsigned char>(c)));
  }
}

TEST(HugeStringCore, NeverReadsPastTheTerminator) {
  // The text ends exactly at the end of its own allocation; ASan builds catch
  // any read beyond it.
  for (const char* pattern :
       {"aab", "ab", "b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"}) {
    // No text holds a 'b', so no pattern can match and each search has to notice the end by
    // itself. The lengths include the empty text, texts shorter than the pattern and both sides of
    // 64.
    for (std::size_t length : {0u, 1u, 2u, 63u, 64u, 65u, 200u}) {
      // Exactly length + 1 bytes are allocated, since a std::string may own spare room that would
      // hide a read past the end.
      std::unique_ptr<char[]> text(new char[length + 1]);
      std::memset(text.get(), 'a', length);
      text[length] = '\0';
      EXPECT_EQ(-1, hugestr::FindSubstring(text.get(), pattern));
    }
  }
}

}  // namespace

namespace {

// Every alignment of the text's start and of a match near its end, so block
// scans meet the terminator in every lane.
TEST(HugeStringCore, SearchesAgreeAtEveryAlignment) {
  // The largest use is offset 31, length 63 and the terminator, 95 bytes in all, so at least 33
  // filler bytes follow the text.
  char buffer[128];
  for (std::size_t offset = 0; offset < 32; ++offset) {
    for (std::size_t length = 0; length < 64; ++length) {
      // The filler 'q' never occurs in the text itself. A scan that took bytes before the start or
      // after the terminator for text would report a 'q' that the reference does not see.
      std::memset(buffer, 'q', sizeof buffer);
      char* text = buffer + offset;
      // Neighbouring letters are two apart in the cycle a to e: offset 0 gives "acebd" over and
      // over. Of the patterns below only "eb" can therefore occur; the others must be turned down
      // although most of their letters are present.
      for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7 + offset) % 5);
      text[length] = '\0';
      const std::string copy(text);
      for (const char* pattern : {"ab", "eb", "cad", "aeb", "dbe", "q", "qa", "bq"}) {
        ASSERT_EQ(ReferenceStrstr(copy, pattern), hugestr::FindSubstring(text, pattern))
            << "offset " << offset << " length " << length << " pattern " << pattern;
      }
      for (const char* set : {"eb", "qd", "xyzq", "xyzwvq"}) {
        ASSERT_EQ(ReferenceStrpbrk(copy, set), hugestr::FindFirstOf(text, set));
      }
      // 'q' stands only outside the text, so its result must be -1.
      for (char c : {'a', 'e', 'q'}) {
        ASSERT_EQ(ReferenceStrrchr(copy, c), hugestr::FindLast(text, static_cast<unsigned char>(c)));
      }
    }
  }
}

}  // namespace

namespace {

// Long texts are searched plainly at first and handed to the two-way matcher
// further on, or sooner when the needle keeps almost matching.
TEST(HugeStringCore, SubstringSearchAgreesAcrossTheHandOverToTheMatcher) {
  std::mt19937 random(99);
  for (int round = 0; round < 400; ++round) {
    std::string text = RandomText(random, 900 + random() % 3000, "abc"[round % 3]);
    const std::string pattern = RandomText(random, 2 + random() % 9, "abc"[round % 3]);
    // Even rounds plant the pattern within the last 50 or so characters, so that a match exists
    // far into the text. The position cannot wrap below zero: at worst it is 900 - 10 - 49 = 841.
    if (round % 2 == 0) text.replace(text.size() - pattern.size() - random() % 50, pattern.size(), pattern);
    ASSERT_EQ(ReferenceStrstr(text, pattern), hugestr::FindSubstring(text.c_str(), pattern.c_str()))
        << "pattern " << pattern;
  }
  // The only 'b' is at index 5000. A pattern of 100 'a' and a 'b' must end there and so starts at
  // 4900, while every earlier place matches in all but the last byte. With 'c' as the last byte no
  // place matches.
  const std::string near_misses = std::string(5000, 'a') + "b";
  EXPECT_EQ(4900, hugestr::FindSubstring(near_misses.c_str(), (std::string(100, 'a') + "b").c_str()));
  EXPECT_EQ(-1, hugestr::FindSubstring(near_misses.c_str(), (std::string(100, 'a') + "c").c_str()));
}

}  // namespace

namespace {

TEST(HugeStringCore, CaseChangesOnlyTheLettersUpToTheTerminatorAtEveryAlignment) {
  // Every byte value but the terminator, so each block holds letters,
  // neighbours of the letter ranges ('@', '[', '`', '{') and bytes from 128 up.
  std::string all_bytes;
  // Index i holds the value i + 1. No zero byte is included, since it would end the text early.
  for (int c = 1; c < 256; ++c) all_bytes += static_cast<char>(c);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t wanted : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 64u, 250u}) {
      // The start moves by 0 to 4 so that the letters shift within a block. Even from 4 there are
      // 251 bytes left, so the longest text is never cut short. The 250-byte texts cover both
      // letter ranges.
      const std::string text = all_bytes.substr(offset % 5, wanted);
      const std::size_t length = text.size();
      std::string lower = text, upper = text;
      // The expected texts are worked out by hand so that they don't depend on the locale. Bytes
      // from 128 up fall outside both ranges whether char is signed or not.
      for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      // The text sits at `offset` in a buffer whose bytes after the
      // terminator must stay as they are.
      const auto buffer = std::make_unique<char[]>(offset + length + 40);
      std::memset(buffer.get(), 'Q', offset + length + 40);
      char* at = buffer.get() + offset;
      std::memcpy(at, text.c_str(), length + 1);
      EXPECT_EQ(at, hugestr::ToLower(at));
      EXPECT_EQ(lower, std::string(at)) << offset << " " << length;
      // The text has been lowered in place by now. Raising it still gives `upper`, since lowering
      // changed nothing but the case of letters.
      EXPECT_EQ(upper, std::string(hugestr::ToUpper(at))) << offset << " " << length;
      // Of the 40 extra bytes the terminator takes one, which leaves 39 that must still be 'Q'.
      EXPECT_EQ(std::string(39, 'Q'), std::string(at + length + 1, 39)) << "after the terminator";
      EXPECT_EQ(std::string(offset, 'Q'), std::string(buffer.get(), offset)) << "before the text";
    }
  }
}

}  // namespace
