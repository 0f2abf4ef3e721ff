// The portable core at the edges of its buffers, natively and under the
// sanitizers: every buffer here is a heap block of exactly the size the
// callers provide, so one byte too many is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/ancestor_lookup.h"
#include "core/comment_stripper.h"
#include "core/context_scanner.h"
#include "core/native_primitives.h"
#include "core/source_edit.h"

namespace seekutil {
namespace {

const StringPrimitives& str = NativeStringPrimitives();

std::unique_ptr<char[]> ExactCopy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

struct Scan {
  std::unique_ptr<char[]> line = std::make_unique<char[]>(kLineBufferSize);
  std::unique_ptr<char[]> label = std::make_unique<char[]>(kLabelBufferSize);
  ScannerState state;

  std::int32_t Run(const std::string& source, std::int32_t start, const char* search) {
    auto text = ExactCopy(source);
    const ContextSearch search_args{text.get(),
                                    kLabelCarriesOver,
                                    start,
                                    search,
                                    line.get(),
                                    label.get(),
                                    static_cast<std::int32_t>(source.size()),
                                    1,
                                    0};
    return FindInContext(str, state, search_args);
  }
};

TEST(ContextScannerCore, TheLongestLineNameAndLabelFitTheirBuffers) {
  Scan scan;
  scan.label[0] = '\0';
  const std::string object_name(249, 'o');  // "type " and the name fill a line of 254
  const std::string event_name(251, 'e');   // so do "on " and the event's name
  const std::string text = "type " + object_name + "\r\non " + event_name + "\r\n";
  EXPECT_EQ(static_cast<std::int32_t>(text.size()), scan.Run(text, 0, ""));
  EXPECT_EQ(object_name, scan.state.current_object_name);
  EXPECT_EQ("on " + event_name, scan.line.get());
  EXPECT_EQ(event_name + " event for " + object_name, scan.label.get());
  EXPECT_EQ(kLabelBufferSize - 1, std::strlen(scan.label.get()));
}

TEST(ContextScannerCore, WordsUpTo255CharactersFitTheLineBuffer) {
  Scan scan;
  const std::string word(255, 'w');
  auto text = ExactCopy(word + " ");
  const ContextSearch search{text.get(), 0, 0, "w", scan.line.get(), scan.label.get(), 256, 1, kReadWords};
  EXPECT_EQ(256, FindInContext(str, scan.state, search));
  EXPECT_EQ(word, scan.line.get());
}

TEST(AncestorLookupCore, TheLongestNamesFitTheirBuffers) {
  const std::string class_name(237, 'c');
  const std::string ancestor_name(253, 'a');
  const std::string text = "x\r\nglobal type " + class_name + " from " + ancestor_name + "\r\nend type";
  auto ancestor = std::make_unique<char[]>(kAncestorBufferSize);
  auto source = ExactCopy(text);
  EXPECT_EQ(static_cast<std::int32_t>(text.rfind("end type")),
            FindAncestorClass(str, source.get(), ExactCopy(class_name).get(), ancestor.get()));
  EXPECT_EQ(ancestor_name, ancestor.get());
}

TEST(AncestorLookupCore, ADeclarationAtTheTextsEndLeavesAnEmptyAncestor) {
  auto ancestor = std::make_unique<char[]>(kAncestorBufferSize);
  EXPECT_EQ(-1, FindAncestorClass(str, ExactCopy("global type u from ").get(), "u", ancestor.get()));
  EXPECT_STREQ("", ancestor.get());
}

TEST(CommentStripperCore, NeedsNoMoreThanTheInputsLengthPlusOne) {
  for (const std::string input : {"", "abc", "\"~", "'x~'", "x /* c */", "a // b", "/*", "/* */ \"abc", "~~~"}) {
    auto output = std::make_unique<char[]>(input.size() + 1);
    const std::size_t written = StripCommentsInto(ExactCopy(input).get(), output.get());
    EXPECT_EQ(written, std::strlen(output.get())) << input;
    EXPECT_LE(written, input.size());
  }
}

TEST(SourceEditCore, SearchesAndSplicesAtTheTextsEnd) {
  auto text = ExactCopy("abc");
  EXPECT_EQ(3, FindFrom(str, text.get(), 3, "", 1));
  EXPECT_EQ(-1, FindFrom(str, text.get(), 4, "", 1));
  const auto size = SplicedSize(str, text.get(), {3, 0}, "de");
  ASSERT_TRUE(size.has_value());
  auto spliced = std::make_unique<char[]>(*size);
  SpliceInto(str, spliced.get(), text.get(), {3, 0}, "de");
  EXPECT_STREQ("abcde", spliced.get());
  EXPECT_FALSE(SplicedSize(str, text.get(), {3, 1}, "").has_value());
}

}  // namespace
}  // namespace seekutil
