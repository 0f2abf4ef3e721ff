// The portable core of tavimgr: records, the name index, message texts, the
// collectors of callback texts and the size of source blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "tavimgr/core/collectors.h"
#include "tavimgr/core/library_cache.h"
#include "tavimgr/core/message_text.h"
#include "tavimgr/core/root_object.h"
#include "tavimgr/core/source_block.h"

namespace {

using ::testing::ElementsAre;
using namespace tavimgr;

// ASCII letters without regard to case. `coarse_keys` gives every name the
// same key, so that every lookup meets all the other names; `generation`
// stands for the host's code page.
class AsciiRules : public NameRules {
 public:
  // Tests set this by hand together with `digits_are_one`. The cache is expected to notice a
  // changed number and to stop relying on keys made under the former comparison.
  std::uint32_t Generation() const override { return generation; }
  // The loop ends at the first terminator of either name, so the last comparison is true only when
  // both end together: "ab" and "abc" are unequal.
  bool Equal(const char* a, const char* b) const override {
    if (digits_are_one) return Folded(a) == Folded(b);
    for (; *a && *b; ++a, ++b) {
      // The casts keep bytes from 0x80 up from reaching std::tolower as negative values, for which
      // its behaviour is undefined.
      if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
  }
  // Names that compare equal must get equal keys, or a lookup by key would miss them. The reverse
  // is not required: under `coarse_keys` all keys are empty and Equal alone has to tell the names
  // apart.
  void Key(const char* name, std::string& key) const override { key = coarse_keys ? "" : Folded(name); }

  std::string Folded(const char* name) const {
    std::string folded;
    for (; *name; ++name) {
      const unsigned char c = static_cast<unsigned char>(*name);
      // With `digits_are_one`, "e1", "e3" and "e4" all fold to "e0". Both Equal and Key go through
      // this folding, so they stay in agreement.
      folded.push_back(digits_are_one && std::isdigit(c) ? '0' : static_cast<char>(std::tolower(c)));
    }
    return folded;
  }

  bool coarse_keys = false;
  bool digits_are_one = false;  // another comparison, as after a code page switch
  std::uint32_t generation = 1;
};

// The values are in the order comments, time stamp, entry size, name and type, so entries built
// here have time stamp 0 and size 10.
DirectoryEntry Entry(const char* name, std::int32_t type = 1, const char* comments = "") {
  return {comments, 0, 10, name, type};
}

std::vector<std::string> NamesOf(const Library& library) {
  std::vector<std::string> names;
  for (const auto& entry : library.entries()) names.push_back(entry->name);
  return names;
}

// The record classes keep the class library's shape: every record is a
// RootObject, and the application object is an Application.
static_assert(std::is_base_of_v<RootObject, LibraryEntry> && std::is_base_of_v<RootObject, Library>);
static_assert(std::is_base_of_v<RootObject, CompileMessages> && std::is_base_of_v<RootObject, HierarchyNames>);
static_assert(std::is_base_of_v<Application, TavimgrApplication> &&
              !std::is_base_of_v<CompileMessages, HierarchyNames>);

TEST(LibraryCache, LookupsFindTheFirstEqualNameInListOrder) {
  // The second pass gives every name the same key, so a lookup that took the first key match for a
  // hit would answer 1 for "BETA" instead of 2.
  for (const bool coarse : {false, true}) {
    AsciiRules rules;
    rules.coarse_keys = coarse;
    LibraryCache cache(rules);
    cache.BeginListing("lib");
    // The library was listed as "lib" and is filled as "LIB": library names are matched by the
    // same rules as entry names.
    for (const char* name : {"alpha", "Beta", "gamma", "delta"}) cache.AddObject("LIB", Entry(name));
    // Positions count from 1. An unknown entry and an unknown library both give -1.
    EXPECT_EQ(2, cache.EntryPosition("lib", "BETA")) << coarse;
    EXPECT_EQ(4, cache.EntryPosition("lib", "Delta")) << coarse;
    EXPECT_EQ(-1, cache.EntryPosition("lib", "epsilon")) << coarse;
    EXPECT_EQ(-1, cache.EntryPosition("other", "alpha")) << coarse;
  }
}

TEST(LibraryCache, TheIndexFollowsAChangeOfTheComparison) {
  AsciiRules rules;
  LibraryCache cache(rules);
  cache.BeginListing("lib");
  for (const char* name : {"e1", "e2", "e3"}) cache.AddObject("lib", Entry(name));
  EXPECT_EQ(3, cache.EntryCount("lib"));
  EXPECT_EQ(3, cache.EntryPosition("lib", "e3"));
  // The rules and their generation change together. From here "e3" equals "e1", which comes first
  // in the list, so its position falls from 3 to 1 although no entry has moved.
  rules.digits_are_one = true;
  rules.generation = 2;
  EXPECT_EQ(1, cache.EntryPosition("lib", "e3"));          // the first that now compares equal
  cache.AddObject("lib", Entry("e4", 1, "new comments"));  // equal to e1 now: no new entry
  EXPECT_EQ(3, cache.EntryCount("lib"));
  EXPECT_EQ(cache.FindLibrary("lib")->entries()[0]->comments, "new comments");
  // The generation goes back from 2 to 1, so the index has to react to any difference and not only
  // to a larger number; otherwise "e3" would still be found at 1.
  rules.digits_are_one = false;
  rules.generation = 1;
  EXPECT_EQ(3, cache.EntryPosition("lib", "e3"));
}

TEST(LibraryCache, AddObjectKeepsTheFirstDescriptionAndRefreshesComments) {
  AsciiRules rules;
  LibraryCache cache(rules);
  // Adding an object does not create its library: until BeginListing has been called for it, the
  // result is kNotCached.
  EXPECT_EQ(kNotCached, cache.AddObject("lib", Entry("main_view")));
  const auto listing = cache.BeginListing("lib");
  EXPECT_TRUE(listing.created);
  // A second listing under another spelling finds the existing library, so `created` is false and
  // the cache still holds one library.
  EXPECT_FALSE(cache.BeginListing("LIB").created);
  EXPECT_EQ(1u, cache.libraries().size());
  DirectoryEntry first = {"first", -3, 10, "main_view", 0x10002};
  // The name differs only in case, so this counts as the same entry. Its comments replace the old
  // ones, while its time stamp, size, type and spelling are dropped.
  DirectoryEntry again = {"again", 99, 20, "MAIN_VIEW", 5};
  EXPECT_EQ(kOk, cache.AddObject("lib", first));
  EXPECT_EQ(kOk, cache.AddObject("lib", again));
  const LibraryEntry& entry = *listing.library->entries().at(0);
  EXPECT_EQ("main_view", entry.name);
  EXPECT_EQ("again", entry.comments);
  EXPECT_EQ(-3, entry.time_stamp);
  EXPECT_EQ(10, entry.entry_size);
  std::int16_t type = 0;
  std::int32_t size = 0;
  char name[16];
  // A null pointer is passed for an output that is not wanted. `type` starts at 0, so the 2
  // expected below must have been written by this call.
  EXPECT_EQ(kOk, cache.EntryInfoAt("lib", 1, name, &type, nullptr, &size));
  // The entry was added with type 0x10002, and its low 16 bits are 2.
  EXPECT_EQ(2, type);
}

TEST(LibraryCache, CommentsAreReadWithinTheirField) {
  AsciiRules rules;
  LibraryCache cache(rules);
  const auto listing = cache.BeginListing("lib");
  // The array is filled to its last byte with no terminator, so a plain string read would run past
  // its end. One character less than the field size is kept, for the entry and for the library
  // alike.
  char unterminated[kCommentsSize];
  std::memset(unterminated, 'c', sizeof unterminated);
  cache.AddObject("lib", Entry("main_view", 1, unterminated));
  cache.EndListing(listing, unterminated);
  EXPECT_EQ(std::string(kCommentsSize - 1, 'c'), listing.library->entries()[0]->comments);
  EXPECT_EQ(std::string(kCommentsSize - 1, 'c'), listing.library->comments);
}

TEST(LibraryCache, ClearingDropsEntriesAndTheirIndex) {
  AsciiRules rules;
  LibraryCache cache(rules);
  cache.BeginListing("lib");
  cache.AddObject("lib", Entry("a"));
  cache.AddObject("lib", Entry("b"));
  // With 0 the entries go but the library stays listed, which is why objects can be added again
  // below without another BeginListing.
  cache.ClearLibrary("lib", 0);
  EXPECT_EQ(0, cache.EntryCount("lib"));
  EXPECT_EQ(-1, cache.EntryPosition("lib", "a"));
  // The names return in the opposite order, so an index left over from before the clearing would
  // put "a" at 1 instead of 2.
  cache.AddObject("lib", Entry("b"));
  cache.AddObject("lib", Entry("a"));
  EXPECT_THAT(NamesOf(*cache.FindLibrary("lib")), ElementsAre("b", "a"));
  EXPECT_EQ(2, cache.EntryPosition("lib", "A"));
  // The flag empties the whole cache even though the library named here is not in it, so the next
  // BeginListing for "lib" creates it anew.
  cache.ClearLibrary("none", LibraryCache::kClearWholeCache);
  EXPECT_EQ(nullptr, cache.FindLibrary("lib"));
  EXPECT_TRUE(cache.BeginListing("lib").created);
}

TEST(LibraryCache, CountsAndPositionsClampAt32767) {
  AsciiRules rules;
  LibraryCache cache(rules);
  cache.BeginListing("lib");
  // The temporary string lives until the end of the full expression, so the pointer from c_str()
  // is valid throughout AddObject.
  for (int i = 1; i <= 33000; ++i) cache.AddObject("lib", Entry(("e" + std::to_string(i)).c_str()));
  EXPECT_EQ(tavimgr::kLargestPosition, cache.EntryCount("lib"));
  // This entry stands at 32999 and is reported as 32767, so a result equal to the limit need not
  // be the exact position. Smaller positions such as 100 are exact.
  EXPECT_EQ(tavimgr::kLargestPosition, cache.EntryPosition("lib", "e32999"));
  EXPECT_EQ(100, cache.EntryPosition("lib", "e100"));
}

// In the pair 0x82 0x60 only the first byte passes this test. The second looks like an ordinary
// character, so whether a cut splits the pair can be told only from the byte before it.
bool HighBitLeads(unsigned char byte) { return byte >= 0x80; }

TEST(MessageText, ShortensTheTextToFitAndKeepsTheRest) {
  // `size` includes the terminator. With 12 there is room for 11 characters: "Library " takes 8,
  // leaving "app", and " #-11" takes 5, leaving "error ". With 4 even the leading part does not
  // fit and is itself cut to "Lib".
  const struct {
    std::size_t size;
    const char* before;
    const char* text;
    const char* after;
    textkit::LeadByteTest lead;
    const char* expected;
  } cases[] = {
      {32, "Library ", "app.lib", "", nullptr, "Library app.lib"},
      {12, "Library ", "app.lib", "", nullptr, "Library app"},
      {12, "", "error text", " #-11", nullptr, "error  #-11"},
      {8, "Lib ", "a\x82\x60", "", HighBitLeads, "Lib a\x82\x60"},
      {7, "Lib ", "a\x82\x60", "", HighBitLeads, "Lib a"},  // not half a character
      {7, "Lib ", "a\x82\x60", "", nullptr, "Lib a\x82"},
      {4, "Library ", "x", "", nullptr, "Lib"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    ComposeMessage(buffer, c.size, c.before, c.text, c.after, c.lead);
    EXPECT_STREQ(c.expected, buffer) << c.expected;
    // Every `size` in the table is below 64, so this reads a filler byte inside the array, the
    // first one ComposeMessage must not touch.
    EXPECT_EQ('#', buffer[c.size]) << "nothing written past the buffer";
  }
}

TEST(MessageText, TheTextMayComeFromTheBufferItself) {
  char buffer[16] = "error text";
  // The 16 bytes hold 15 characters and the ending takes 8, so 7 remain for the text: "error t".
  // The ending lands on bytes that still hold the source text, so the text's length must be known
  // before they are overwritten.
  ComposeMessage(buffer, sizeof buffer, "", buffer, "\r\nNo : 5");
  EXPECT_STREQ("error t\r\nNo : 5", buffer);
}

TEST(MessageText, PlacesTwoNamesWithTheirTerminatorsShorteningThemOnlyWhenBothDoNotFit) {
  constexpr std::size_t kSize = 512;  // room for 510 characters
  const std::string dbcs_long = [] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "\x82\x60";
    return text;
  }();
  // Half of 510 is 255, which would split a two-byte character, so the first double-byte text
  // keeps 254 bytes and the second gets the remaining 256, or 128 whole characters. When one text
  // is short, the other takes all it leaves: 510 - 10 = 500.
  const struct {
    std::string first, second;
    textkit::LeadByteTest lead;
    std::size_t first_kept, second_kept;
  } cases[] = {
      {"alpha", "beta", nullptr, 5, 4},
      {std::string(255, 'l'), std::string(255, 'e'), nullptr, 255, 255},  // exactly full
      {std::string(300, 'l'), std::string(210, 'e'), nullptr, 300, 210},
      {std::string(10, 'l'), std::string(600, 'e'), nullptr, 10, 500},  // the short one stays whole
      {std::string(600, 'l'), std::string(10, 'e'), nullptr, 500, 10},
      {std::string(600, 'l'), std::string(600, 'e'), nullptr, 255, 255},  // half each
      {std::string(256, 'l'), std::string(256, 'e'), nullptr, 255, 255},
      {dbcs_long, dbcs_long, HighBitLeads, 254, 256},  // never half a character
      {"", std::string(600, 'e'), nullptr, 0, 510},
  };
  for (const auto& c : cases) {
    std::vector<char> buffer(kSize + 8, '#');
    PlaceTextPair(buffer.data(), kSize, c.first, c.second, c.lead);
    const std::string first(buffer.data());
    // The second text starts right after the first one's terminator, so its place depends on how
    // much of the first was kept.
    const std::string second(buffer.data() + first.size() + 1);
    EXPECT_EQ(c.first.substr(0, c.first_kept), first) << c.first.size() << "+" << c.second.size();
    EXPECT_EQ(c.second.substr(0, c.second_kept), second) << c.first.size() << "+" << c.second.size();
    EXPECT_EQ(std::string(8, '#'), std::string(buffer.data() + kSize, 8)) << "nothing written past the buffer";
  }
}

TEST(CallbackText, KeepsAtMost256CharactersAndNeverHalfACharacter) {
  // These 255 characters leave room for one more byte, so a two-byte character after them
  // straddles the limit. It is dropped whole with a lead byte test and cut after its first byte
  // without one.
  const std::string before_pair(kCallbackTextSize - 1, 'm');
  const struct {
    std::string text;
    textkit::LeadByteTest lead;
    std::string kept;
  } cases[] = {
      {"syntax error", nullptr, "syntax error"},
      {"", nullptr, ""},
      {std::string(256, 'm'), nullptr, std::string(256, 'm')},
      {std::string(257, 'm'), nullptr, std::string(256, 'm')},
      {std::string(5000, 'm'), nullptr, std::string(256, 'm')},
      {before_pair + "\x82\x60", HighBitLeads, before_pair},
      {before_pair + "\x82\x60", nullptr, before_pair + "\x82"},
  };
  for (const auto& c : cases) {
    CallbackTextBuffer buffer;
    EXPECT_EQ(c.kept, buffer.Take(c.text.c_str(), c.lead)) << c.text.size();
    EXPECT_EQ(c.kept, buffer.text()) << c.text.size();
  }
}

TEST(CallbackText, IsCollectedOnlyWhileACollectionIsUnderWay) {
  CompileMessages* current = nullptr;
  CallbackTextBuffer buffer;
  buffer.Take("earlier", nullptr);
  // Without a collection the result is 0 and the text is not even taken into the buffer, which
  // still holds "earlier".
  EXPECT_EQ(0, CollectCallbackText(nullptr, buffer, "late", nullptr));
  EXPECT_STREQ("earlier", buffer.text());
  {
    // The object sets `current` for its own lifetime and puts it back to null when destroyed. The
    // inner braces end that lifetime before the last check.
    const CollectionUnderWay<CompileMessages> import(current);
    ASSERT_NE(nullptr, import.get());
    EXPECT_EQ(import.get(), current);
    EXPECT_EQ(1, CollectCallbackText(&current->messages, buffer, "a", nullptr));
    // A null text is collected as an empty one and still counted, so the returned numbers run on
    // without a gap.
    EXPECT_EQ(2, CollectCallbackText(&current->messages, buffer, nullptr, nullptr));
    EXPECT_EQ(3, CollectCallbackText(&current->messages, buffer, std::string(300, 'c').c_str(), nullptr));
    EXPECT_THAT(import.get()->messages.texts(), ElementsAre("a", "", std::string(256, 'c')));
  }
  EXPECT_EQ(nullptr, current);
}

TEST(StringCollection, DeliversEachTextIntoItsBufferAndLeavesTheRest) {
  StringCollection names;
  for (const char* name : {"a", "bb", "ccc"}) names.Append(name);
  std::vector<std::string> buffers(4, "untouched");
  std::vector<char*> array;
  // The array points into the strings' own storage, so `buffers` must not grow or be resized while
  // `array` is in use.
  for (auto& buffer : buffers) array.push_back(buffer.data());
  names.DeliverTo(array.data());
  EXPECT_STREQ("a", array[0]);
  EXPECT_STREQ("bb", array[1]);
  EXPECT_STREQ("ccc", array[2]);
  // The explicit length 9 is needed because the expected value contains a terminator. "untouched"
  // has its first three characters and the "o" overwritten, which leaves "uched" behind.
  EXPECT_EQ(std::string("ccc\0uched", 9), buffers[2]) << "the terminator and nothing past it";
  EXPECT_STREQ("untouched", array[3]);
}

TEST(StringCollection, KeepsNoMoreThanTheHostCanCount) {
  StringCollection messages;
  std::int16_t count = 0;
  // The last three calls find the collection full. They add nothing and return the same count as
  // the call that filled it.
  for (std::size_t i = 0; i < kLargestDeliveredCount + 3; ++i) count = messages.Append("m");
  EXPECT_EQ(static_cast<std::int16_t>(kLargestDeliveredCount), count);
  EXPECT_EQ(static_cast<std::int16_t>(kLargestDeliveredCount), messages.count());
  // There are three more buffers than texts that can be delivered, so the first one past the limit
  // shows whether DeliverTo stops in time.
  std::vector<std::string> buffers(kLargestDeliveredCount + 3, "x");
  std::vector<char*> array;
  for (auto& buffer : buffers) array.push_back(buffer.data());
  messages.DeliverTo(array.data());
  EXPECT_STREQ("m", array[kLargestDeliveredCount - 1]);
  EXPECT_STREQ("x", array[kLargestDeliveredCount]);
}

TEST(HierarchyEntryType, PassesTheKnownTypesAndMapsTheRestToZero) {
  // Only the low 16 bits count: 0x10001 gives 1 and 0x1000A gives 10, while -1 has 0xFFFF there
  // and gives 0 like other values above 10.
  const struct {
    std::int32_t host, queried;
  } cases[] = {{0, 0}, {5, 5}, {10, 10}, {11, 0}, {0xFFFF, 0}, {-1, 0}, {0x7FFF, 0}, {0x10001, 1}, {0x1000A, 10}};
  for (const auto& c : cases) EXPECT_EQ(c.queried, HierarchyEntryType(c.host)) << c.host;
}

TEST(SourceBlockSize, IsCommentsLengthPlusSourceSizePlusOne) {
  char unterminated[kCommentsSize];
  std::memset(unterminated, 'c', sizeof unterminated);
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(1, SourceBlockSize("", kCommentsSize, 0));
  EXPECT_EQ(111, SourceBlockSize("0123456789", kCommentsSize, 100));
  // With no terminator in the field, the length stops at the size passed in, so the read stays
  // inside the array.
  EXPECT_EQ(257, SourceBlockSize(unterminated, sizeof unterminated, 0));
  // 10 + (kLargest - 11) + 1 is exactly the largest value that fits. One byte more would overflow,
  // so the next call gives no size at all, as does a negative source size.
  EXPECT_EQ(kLargest, SourceBlockSize("0123456789", kCommentsSize, kLargest - 11));
  EXPECT_EQ(std::nullopt, SourceBlockSize("0123456789", kCommentsSize, kLargest - 10));
  EXPECT_EQ(std::nullopt, SourceBlockSize("", kCommentsSize, -1));
}

}  // namespace
