/*
 * Looks up a class's ancestor with QXGetClassName in small source texts and checks both outcomes:
 * the returned position and the name written to the caller's buffer. Each test goes through
 * Lookup, which leaves the name in `ancestor` until the next lookup replaces it. Positions are
 * checked against hand-counted offsets or against a search of the same text.
 */
#include "seekutil/tests/seekutil_dll.h"

namespace seekutil_test {
namespace {

// Passed for the last parameter, which must not change the result.
constexpr U32 kIgnored = 0xDEADBEEF;

class ClassNameTest : public SeekutilDll {
 protected:
  // The result of the lookup; `ancestor` holds what the buffer received, or
  // "untouched" when nothing was written.
  std::int32_t Lookup(const std::string& text, const std::string& class_name, U32 ignored = kIgnored) {
    char buffer[SEEKUTIL_ANCESTOR_BUFFER_SIZE];
    // The marker tells a buffer left alone from one that received an empty name.
    std::strcpy(buffer, "untouched");
    const std::int32_t result = QXGetClassName(Arg(text.c_str()), Arg(class_name.c_str()), Arg(buffer), ignored);
    ancestor = buffer;
    return result;
  }
  std::string ancestor;
};

TEST_F(ClassNameTest, UsesTheDefinitionAfterTheForwardDeclaration) {
  const std::string text = Lines({"forward", "global type w_main from window", "end type", "end forward", "",
                                  "global type w_main from window", "integer width = 1200", "end type"});
  ASSERT_EQ(9u, text.find("global type w_main"));
  ASSERT_EQ(66u, text.find("global type w_main", 10));
  ASSERT_EQ(120u, text.rfind("end type"));
  for (U32 ignored : {0u, kIgnored, 0xFFFFFFFFu}) {
    EXPECT_EQ(120, Lookup(text, "w_main", ignored));
    EXPECT_EQ("window", ancestor);
  }
  // Later declarations are not looked for.
  const std::string third = text + Lines({"global type w_main from userobject", "end type"});
  EXPECT_EQ(120, Lookup(third, "w_main"));
  EXPECT_EQ("window", ancestor);
}

TEST_F(ClassNameTest, FindsTheAncestorOfASingleDeclaration) {
  const std::string text =
      Lines({"forward prototypes", "global type u_btn from commandbutton", "string text = \"OK\"", "end type"});
  EXPECT_EQ(static_cast<std::int32_t>(text.find("end type")), Lookup(text, "u_btn"));
  EXPECT_EQ("commandbutton", ancestor);
}

TEST_F(ClassNameTest, WithoutEndTypeGivesWhereTheAncestorsLineEnds) {
  // The result counts from the ancestor's first character, not from the start of the text: 15
  // characters of name, then the carriage return, put the line feed at 16.
  EXPECT_EQ(16, Lookup(Lines({"forward", "global type u_x from nonvisualobject", "integer x"}), "u_x"));
  EXPECT_EQ("nonvisualobject", ancestor);
  // No line feed within reach of the declaration either.
  EXPECT_EQ(-1, Lookup("x\r\nglobal type u_x from nonvisualobject", "u_x"));
  EXPECT_EQ("", ancestor);
}

TEST_F(ClassNameTest, ADeclarationAtTheVeryStartCountsLikeAnyOther) {
  const std::string text = Lines({"global type w_main from window", "end type"});
  // The declaration has 30 characters and its line end 2, so "end type" starts at 32.
  EXPECT_EQ(32, Lookup(text, "w_main"));
  EXPECT_EQ("window", ancestor);
}

TEST_F(ClassNameTest, NoExactDeclarationGivesZeroAndLeavesTheBufferUntouched) {
  const std::string text = Lines({"forward", "global type w_main from window", "end type"});
  // A prefix, another case, a suffix, an empty name and a name with more text after it: none
  // equals the declared name.
  for (const char* class_name : {"w_mai", "W_Main", "main", "", "w_main from window"}) {
    EXPECT_EQ(0, Lookup(text, class_name)) << class_name;
    EXPECT_EQ("untouched", ancestor);
  }
  EXPECT_EQ(0, Lookup(Lines({"forward", "Global Type w_main from window", "end type"}), "w_main"));
  EXPECT_EQ("untouched", ancestor);
}

TEST_F(ClassNameTest, ClassNamesUpToWhatThePatternBufferHolds) {
  // "global type " (12), the name (237) and " from " (6) make 255 characters, or 256 bytes with a
  // terminator. One more character and the class is not found.
  const std::string longest(237, 'n');
  const std::string text = Lines({"x", "global type " + longest + " from window", "end type"});
  EXPECT_EQ(static_cast<std::int32_t>(text.find("end type")), Lookup(text, longest));
  EXPECT_EQ("window", ancestor);
  const std::string too_long(238, 'n');
  EXPECT_EQ(0, Lookup(Lines({"x", "global type " + too_long + " from window", "end type"}), too_long));
  EXPECT_EQ("untouched", ancestor);
  EXPECT_EQ(0, Lookup("x", std::string(5000, 'n')));
  EXPECT_EQ("untouched", ancestor);
}

TEST_F(ClassNameTest, TheAncestorNameIsCutToWhatItsBufferHolds) {
  // 255 characters follow the pattern: a name of 253, its CR and LF.
  const std::string name(253, 'a');
  // The line feed sits at 254, the last of the 255 characters within reach, counted from 0.
  EXPECT_EQ(254, Lookup("x\r\nglobal type u_x from " + name + "\r\nmore", "u_x"));
  EXPECT_EQ(name, ancestor);
  // A longer name leaves no line feed within reach.
  EXPECT_EQ(-1, Lookup("x\r\nglobal type u_x from " + name + "b\r\nmore", "u_x"));
  EXPECT_EQ("", ancestor);
}

}  // namespace
}  // namespace seekutil_test
