/*
 * Calls the DLL's exported text functions through the SeekutilDll fixture and checks their results
 * together with the buffers and memory blocks they touch. The replacement tests follow who holds a
 * block: a successful ReplaceName frees the block passed in and returns a new one, while a null
 * result leaves the input block with the caller. FreedBlocks, MessageBoxCapture and ImportPatch
 * work for as long as they are in scope, so each is created before the call it concerns and after
 * any set-up it should not see.
 */
#include <gmock/gmock.h>

#include "hostkit/message_box_capture.h"
#include "seekutil/tests/seekutil_dll.h"
#include "testing/fixtures/export_table.h"
#include "testing/rig/expected_box.h"

namespace seekutil_test {
namespace {

using rig::ExpectedBox;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(SeekutilDll, ExportsEachFunctionUnderItsNameAndOrdinal) {
  fixtures::ExpectExportTable(dll, exports::kSeekutilSignatures, SEEKUTIL_ORDINAL_LAST);
}

TEST_F(SeekutilDll, SizeAndCopyOfATextTakeTheSourceFirst) {
  EXPECT_EQ(0, GetSourceSize(Arg("")));
  // The terminator is not counted, and the line end counts as two characters: 3 + 2 + 3 = 8.
  EXPECT_EQ(8, GetSourceSize(Arg("abc\r\ndef")));
  char destination[8];
  // The fill makes stray writes visible. Copying an empty text may change byte 0 alone, so byte 1
  // must still hold 'x'.
  std::memset(destination, 'x', sizeof destination);
  EXPECT_EQ(Arg(destination), GetSource(Arg(""), Arg(destination)));
  EXPECT_EQ('\0', destination[0]);
  EXPECT_EQ('x', destination[1]);
  EXPECT_EQ(Arg(destination), GetSource(Arg("a\r\nb"), Arg(destination)));
  EXPECT_STREQ("a\r\nb", destination);
}

TEST_F(SeekutilDll, DisplayMessageTakesTheCaptionFirstAndReturnsOne) {
  hostkit::MessageBoxCapture capture;
  EXPECT_EQ(1, DisplayMessage(Arg("Caption"), Arg("Text")));
  EXPECT_THAT(capture.boxes(), ElementsAre(ExpectedBox("Caption", "Text")));
}

TEST_F(SeekutilDll, FindGenericSearchesFromItsStartPosition) {
  const struct {
    const char* text;
    std::int32_t start;
    const char* pattern;
    // The flag counts by its low 16 bits: 0x10000 acts as 0 and lower-cases the text, while
    // 0xFFFF0001 acts as 1, so "ABCabc" stays as it is and the match is at 3.
    U32 case_flag;
    std::int32_t expected;
    const char* text_after;
  } cases[] = {
      {"abcabc", 1, "abc", 1, 3, "abcabc"},       {"abcabc", 4, "abc", 1, -1, "abcabc"},
      {"abcabc", 0, "abc", 1, 0, "abcabc"},  // a match at the start position itself
      {"abcabc", 3, "abc", 1, 3, "abcabc"},       {"abcxyz", 1, "abc", 1, -1, "abcxyz"},  // only before the start
      {"ABCabc", 1, "abc", 0, 3, "abcabc"},   // the whole text is lower-cased...
      {"ABCabc", 1, "ABC", 0, -1, "abcabc"},  // ...but not the pattern
      {"ABCabc", 0, "abc", 0x10000, 0, "abcabc"}, {"ABCabc", 0, "abc", 0xFFFF0001u, 3, "ABCabc"},
      {"abcabc", 6, "", 1, 6, "abcabc"},          {"abcabc", 6, "abc", 1, -1, "abcabc"},
      {"abcabc", -1, "abc", 1, -1, "abcabc"},  // outside the text
      {"abcabc", 7, "", 1, -1, "abcabc"},         {"ABCabc", 100000, "abc", 0, -1, "abcabc"},
  };
  for (const auto& c : cases) {
    // Each case needs its own writable copy, because a search with a zero flag lower-cases the
    // text in place and the table holds string literals.
    std::string text = c.text;
    EXPECT_EQ(c.expected,
              FindGeneric(Arg(text.data()), static_cast<U32>(c.start), Arg(c.pattern), 0xDEADBEEF, c.case_flag))
        << c.text << " from " << c.start << " for " << c.pattern << " flag " << c.case_flag;
    // The text is compared after failed searches too: the start of 100000 gives -1, yet the text
    // is still lower-cased.
    EXPECT_EQ(c.text_after, text);
  }
}

class ReplaceNameTest : public SeekutilDll {
 protected:
  // Replaces in a new block of `source`; the result, when not null, is freed
  // at the end of the test.
  char* Replace(char* block, std::int32_t position, U32 length, const char* replacement) {
    char* result = BlockAt(ReplaceName(Arg(block), static_cast<U32>(position), length, Arg(replacement)));
    // A null result is not recorded, since then there is no new block and the source is still the
    // caller's to free or pass again.
    if (result != nullptr) results_.push_back(result);
    return result;
  }
  void TearDown() override {
    for (char* block : results_) FreeSourceBlock(block);
  }

 private:
  std::vector<char*> results_;
};

TEST_F(ReplaceNameTest, SplicesIntoANewMoveableBlockOneByteLongerThanItsTextAndFreesTheOld) {
  const struct {
    const char* source;
    std::int32_t position;
    U32 length;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"hello world", 6, 5, "there", "hello there"},
      {"hello world", 0, 5, "goodbye", "goodbye world"},
      {"hello world", 5, 0, ",", "hello, world"},  // length 0 inserts
      {"hello world", 5, 6, "", "hello"},          // an empty replacement deletes
      {"hello world", 11, 0, "!", "hello world!"},
      {"", 0, 0, "", ""},
      {"hello world", 6, 0x10005, "there", "hello there"},  // the length counts by its low 16 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    char* source = NewSourceBlock(c.source);
    // The handle must be read before the call, because a successful replacement frees the source
    // and its pointer can no longer be used to look one up.
    const HGLOBAL source_handle = GlobalHandle(source);
    FreedBlocks freed(dll.handle());
    char* result = Replace(source, c.position, c.length, c.replacement);
    ASSERT_NE(nullptr, result);
    EXPECT_STREQ(c.expected, result);
    EXPECT_EQ(std::strlen(c.expected) + 1, BlockSize(result));
    EXPECT_TRUE(IsMoveable(result));
    EXPECT_THAT(freed.handles(), ElementsAre(source_handle));
  }
}

TEST_F(ReplaceNameTest, TheNewBlockCanBeEditedAgain) {
  char* once = Replace(NewSourceBlock("a = b"), 4, 1, "value");
  ASSERT_NE(nullptr, once);
  char* twice = BlockAt(ReplaceName(Arg(once), 0, 1, Arg("name")));
  ASSERT_NE(nullptr, twice);
  EXPECT_STREQ("name = value", twice);
  FreeSourceBlock(twice);
}

TEST_F(ReplaceNameTest, AStretchOutsideTheSourceGivesNullSilentlyAndKeepsTheBlock) {
  // The source has 11 characters, so position plus length may reach 11 at most: {6, 6} ends at 12
  // and {12, 0} starts past the end. 0xFFFF and 0x8000 would be negative as signed 16-bit numbers,
  // and 0x7FFFFFFF + 1 would overflow a signed 32-bit sum.
  const struct {
    std::int32_t position;
    U32 length;
  } cases[] = {{-1, 1}, {0, 0xFFFF}, {0, 0x8000}, {0, 12}, {6, 6}, {12, 0}, {0x7FFFFFFF, 1}};
  hostkit::MessageBoxCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << " length " << c.length);
    char* source = NewSourceBlock("hello world");
    FreedBlocks freed(dll.handle());
    EXPECT_EQ(nullptr, Replace(source, c.position, c.length, "there"));
    EXPECT_THAT(freed.handles(), IsEmpty());
    EXPECT_STREQ("hello world", source);
    EXPECT_EQ(12u, BlockSize(source));
    // The refused call did not take the block, so the test has to free it in each round.
    FreeSourceBlock(source);
  }
  EXPECT_THAT(capture.boxes(), IsEmpty());
}

TEST_F(ReplaceNameTest, ABlockThatCannotBeHadShowsTheBoxAndKeepsTheInput) {
  for (const char* failing : {"GlobalAlloc", "GlobalLock"}) {
    SCOPED_TRACE(failing);
    char* source = NewSourceBlock("hello world");
    const HGLOBAL source_handle = GlobalHandle(source);
    hostkit::MessageBoxCapture capture;
    {
      // The inner scope ends the patch before the second Replace below, which needs the real
      // function to succeed. The capture stays outside it, so its boxes can be checked afterwards.
      FreedBlocks freed(dll.handle());
      rig::ImportPatch patch(dll.handle(), "kernel32.dll", failing,
                             std::string(failing) == "GlobalAlloc" ? reinterpret_cast<void*>(&FailingGlobalAlloc)
                                                                   : reinterpret_cast<void*>(&FailingGlobalLock));
      EXPECT_EQ(nullptr, Replace(source, 6, 5, "there"));
      // A block that was allocated but not locked is given back.
      EXPECT_EQ(std::string(failing) == "GlobalLock" ? 1u : 0u, freed.handles().size());
      // The one block freed after a failed lock must be the new one. Freeing the source instead
      // would also give a count of 1.
      for (HGLOBAL handle : freed.handles()) EXPECT_NE(source_handle, handle);
    }
    EXPECT_THAT(capture.boxes(), ElementsAre(ExpectedBox("System Error", "GlobalAllocPtr Failed, Serious Error")));
    EXPECT_STREQ("hello world", source);
    char* result = Replace(source, 6, 5, "there");  // still a block to hand over
    ASSERT_NE(nullptr, result);
    EXPECT_STREQ("hello there", result);
  }
}

}  // namespace
}  // namespace seekutil_test
