#include <gmock/gmock.h>

#include "seekutil/tests/seekutil_dll.h"

namespace seekutil_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StripCommentsTest : public SeekutilDll {
 protected:
  // Strips a new source block holding `text` and returns the text of the
  // result, which it frees.
  std::string Strip(const std::string& text) {
    char* stripped = BlockAt(StripComments(Arg(NewSourceBlock(text))));
    if (stripped == nullptr) {
      ADD_FAILURE() << "no block for " << text;
      return {};
    }
    std::string result = stripped;
    FreeSourceBlock(stripped);
    return result;
  }
};

TEST_F(StripCommentsTest, RemovesCommentsAndKeepsLiterals) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"x = a / b", "x = a / b"},
      {"a = 1 // note\r\nb = 2", "a = 1 \nb = 2"},  // the carriage return goes with the comment
      {"// note\r\n", "\n"},
      {"a // note", "a "},
      {"/* note */ x = 5", "x = 5"},
      {"x = 5 /* note */\r\ny = 6", "x = 5 \ny = 6"},
      {"f(a /* note */)\r\n", "f(a \n"},  // what follows a block comment is dropped up to a name or line end
      {"/* note */-x", "-x"},
      {"/**/_$#%9", "_$#%9"},
      {"/* note */ \"abc\"", "abc\""},  // the dropped quote leaves the closing one to open a literal
      {"/* one\r\n two */y", "y"},
      {"/*/ x */y", "y"},          // the opening asterisk does not close
      {"/* a */ /* b */ c", "c"},  // the drop stops at the next comment, which goes too
      {"/* a */ // b\r\nc", "\nc"},
      {"a /* never closed\r\nb", "a "},
      {"s = \"a // b\" // c", "s = \"a // b\" "},
      {"s = \"a /* b */ c\"", "s = \"a /* b */ c\""},
      {"s = \"say ~\"hi~\" // x\" + t // c", "s = \"say ~\"hi~\" // x\" + t "},  // the tilde escapes the quote
      {"s = 'a \" // b' // c", "s = 'a \" // b' "},
      {"s = \"it's\" // c", "s = \"it's\" "},
      {"// don't\r\nx", "\nx"},
      {"/* don't */x", "x"},
      {"s = \"unclosed // x\r\ny", "s = \"unclosed // x\r\ny"},
      {"s = \"ends on ~", "s = \"ends on ~"},
      {"x\xe9/* c */\xe9y", "x\xe9y"},  // bytes above 127 are not name characters
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Strip(c.input)) << "input: " << c.input;
}

TEST_F(StripCommentsTest, ReturnsAFixedBlockOfTheInputsLengthPlusTwoAndFreesTheInput) {
  const std::string text = Lines({"a = 1 // note", "b = 2"});
  char* source = NewSourceBlock(text);
  const HGLOBAL source_handle = GlobalHandle(source);
  FreedBlocks freed(dll.handle());
  char* stripped = BlockAt(StripComments(Arg(source)));
  ASSERT_NE(nullptr, stripped);
  EXPECT_STREQ("a = 1 \nb = 2\r\n", stripped);
  EXPECT_FALSE(IsMoveable(stripped));
  EXPECT_EQ(text.size() + 2, BlockSize(stripped));
  EXPECT_THAT(freed.handles(), ElementsAre(source_handle));
  // The result is a source block like any other.
  char* replaced = BlockAt(ReplaceName(Arg(stripped), 0, 1, Arg("x")));
  ASSERT_NE(nullptr, replaced);
  EXPECT_STREQ("x = 1 \nb = 2\r\n", replaced);
  FreeSourceBlock(replaced);
}

TEST_F(StripCommentsTest, ABlockThatCannotBeHadGivesNullAndKeepsTheInputForAnotherTry) {
  char* source = NewSourceBlock("x /* c */ y");
  {
    FreedBlocks freed(dll.handle());
    rig::ImportPatch patch(dll.handle(), "kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&FailingGlobalAlloc));
    EXPECT_EQ(0u, StripComments(Arg(source)));
    EXPECT_THAT(freed.handles(), IsEmpty());
  }
  EXPECT_STREQ("x /* c */ y", source);
  char* stripped = BlockAt(StripComments(Arg(source)));
  ASSERT_NE(nullptr, stripped);
  EXPECT_STREQ("x y", stripped);
  FreeSourceBlock(stripped);
}

}  // namespace
}  // namespace seekutil_test
