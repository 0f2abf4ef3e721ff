// The portable core of tavimgr: records, the name index and message texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "core/library_cache.h"
#include "core/message_text.h"
#include "core/root_object.h"

namespace {

using ::testing::ElementsAre;
using namespace tavimgr;

// ASCII letters without regard to case. `coarse_keys` gives every name the
// same key, so that every lookup meets all the other names; `generation`
// stands for the host's code page.
class AsciiRules : public NameRules {
 public:
  std::uint32_t Generation() const override { return generation; }
  bool Equal(const char* a, const char* b) const override {
    if (digits_are_one) return Folded(a) == Folded(b);
    for (; *a && *b; ++a, ++b) {
      if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
  }
  void Key(const char* name, std::string& key) const override { key = coarse_keys ? "" : Folded(name); }

  std::string Folded(const char* name) const {
    std::string folded;
    for (; *name; ++name) {
      const unsigned char c = static_cast<unsigned char>(*name);
      folded.push_back(digits_are_one && std::isdigit(c) ? '0' : static_cast<char>(std::tolower(c)));
    }
    return folded;
  }

  bool coarse_keys = false;
  bool digits_are_one = false;  // another comparison, as after a code page switch
  std::uint32_t generation = 1;
};

DirectoryEntry Entry(const char* name, std::int32_t type = 1, const char* comments = "") {
  return {comments, 0, 10, name, type};
}

std::vector<std::string> NamesOf(const CQXLibrary& library) {
  std::vector<std::string> names;
  for (const auto& entry : library.entries()) names.push_back(entry->name);
  return names;
}

TEST(RootObject, RecordsKnowTheirClassAndItsBases) {
  CQXObject entry;
  CQXLibrary library;
  CTaviApp application;
  EXPECT_STREQ("CQXObject", entry.GetClassInfo().name);
  EXPECT_STREQ("CQXLibrary", library.GetClassInfo().name);
  EXPECT_EQ(&RootObject::kClassInfo, library.GetClassInfo().base);
  EXPECT_TRUE(library.IsA(RootObject::kClassInfo));
  EXPECT_FALSE(library.IsA(CQXObject::kClassInfo));
  EXPECT_TRUE(application.IsA(Application::kClassInfo));
  EXPECT_STREQ("Application", application.GetClassInfo().base->name);
  const RootObject& as_root = entry;
  EXPECT_TRUE(as_root.IsA(CQXObject::kClassInfo));
}

TEST(LibraryCache, LookupsFindTheFirstEqualNameInListOrder) {
  for (const bool coarse : {false, true}) {
    AsciiRules rules;
    rules.coarse_keys = coarse;
    LibraryCache cache(rules);
    cache.BeginListing("lib");
    for (const char* name : {"alpha", "Beta", "gamma", "delta"}) cache.AddObject("LIB", Entry(name));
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
  rules.digits_are_one = true;
  rules.generation = 2;
  EXPECT_EQ(1, cache.EntryPosition("lib", "e3"));          // the first that now compares equal
  cache.AddObject("lib", Entry("e4", 1, "new comments"));  // equal to e1 now: no new entry
  EXPECT_EQ(3, cache.EntryCount("lib"));
  EXPECT_EQ(cache.FindLibrary("lib")->entries()[0]->comments, "new comments");
  rules.digits_are_one = false;
  rules.generation = 1;
  EXPECT_EQ(3, cache.EntryPosition("lib", "e3"));
}

TEST(LibraryCache, AddObjectKeepsTheFirstDescriptionAndRefreshesComments) {
  AsciiRules rules;
  LibraryCache cache(rules);
  EXPECT_EQ(kNotCached, cache.AddObject("lib", Entry("main_view")));
  const auto listing = cache.BeginListing("lib");
  EXPECT_TRUE(listing.created);
  EXPECT_FALSE(cache.BeginListing("LIB").created);
  EXPECT_EQ(1u, cache.libraries().size());
  DirectoryEntry first = {"first", -3, 10, "main_view", 0x10002};
  DirectoryEntry again = {"again", 99, 20, "MAIN_VIEW", 5};
  EXPECT_EQ(kOk, cache.AddObject("lib", first));
  EXPECT_EQ(kOk, cache.AddObject("lib", again));
  const CQXObject& entry = *listing.library->entries().at(0);
  EXPECT_EQ("main_view", entry.name);
  EXPECT_EQ("again", entry.comments);
  EXPECT_EQ(-3, entry.time_stamp);
  EXPECT_EQ(10, entry.entry_size);
  std::int16_t type = 0;
  std::int32_t size = 0;
  char name[16];
  EXPECT_EQ(kOk, cache.EntryInfoAt("lib", 1, name, &type, nullptr, &size));
  EXPECT_EQ(2, type);
}

TEST(LibraryCache, CommentsAreReadWithinTheirField) {
  AsciiRules rules;
  LibraryCache cache(rules);
  const auto listing = cache.BeginListing("lib");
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
  cache.ClearLibrary("lib", 0);
  EXPECT_EQ(0, cache.EntryCount("lib"));
  EXPECT_EQ(-1, cache.EntryPosition("lib", "a"));
  cache.AddObject("lib", Entry("b"));
  cache.AddObject("lib", Entry("a"));
  EXPECT_THAT(NamesOf(*cache.FindLibrary("lib")), ElementsAre("b", "a"));
  EXPECT_EQ(2, cache.EntryPosition("lib", "A"));
  cache.ClearLibrary("none", LibraryCache::kClearWholeCache);
  EXPECT_EQ(nullptr, cache.FindLibrary("lib"));
  EXPECT_TRUE(cache.BeginListing("lib").created);
}

TEST(LibraryCache, CountsAndPositionsClampAt32767) {
  AsciiRules rules;
  LibraryCache cache(rules);
  cache.BeginListing("lib");
  for (int i = 1; i <= 33000; ++i) cache.AddObject("lib", Entry(("e" + std::to_string(i)).c_str()));
  EXPECT_EQ(32767, cache.EntryCount("lib"));
  EXPECT_EQ(32767, cache.EntryPosition("lib", "e32999"));
  EXPECT_EQ(100, cache.EntryPosition("lib", "e100"));
}

bool HighBitLeads(unsigned char byte) { return byte >= 0x80; }

TEST(MessageText, ShortensTheTextToFitAndKeepsTheRest) {
  const struct {
    std::size_t size;
    const char* before;
    const char* text;
    const char* after;
    LeadByteTest lead;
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
    EXPECT_EQ('#', buffer[c.size]) << "nothing written past the buffer";
  }
}

TEST(MessageText, TheTextMayComeFromTheBufferItself) {
  char buffer[16] = "error text";
  ComposeMessage(buffer, sizeof buffer, "", buffer, "\r\nNo : 5");
  EXPECT_STREQ("error t\r\nNo : 5", buffer);
}

}  // namespace
