// The portable core at the edges of its buffers, natively and under the
// sanitizers: every buffer here is a heap block of exactly the size the
// callers provide, so one byte too many is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "seekutil/core/ancestor_lookup.h"
#include "seekutil/core/byte_scan.h"
#include "seekutil/core/comment_stripper.h"
#include "seekutil/core/context_scanner.h"
#include "seekutil/core/native_primitives.h"
#include "seekutil/core/source_edit.h"
#include "seekutil/tests/reference_context_scanner.h"
#include "testing/fixtures/source_text.h"

namespace seekutil {
namespace {

// The core functions take their string operations as an argument. The tests pass this one table
// throughout, also to the reference scanner, so differences cannot come from the primitives.
const StringPrimitives& str = NativeStringPrimitives();

std::unique_ptr<char[]> ExactCopy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  // Copies the terminator too: "abc" takes 4 bytes, and a read of a fifth lies outside the block.
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

// Keeps the two output buffers and the scanner's state together, because a later call builds on
// the object name and the label that an earlier one left behind.
struct Scan {
  std::unique_ptr<char[]> line = std::make_unique<char[]>(kLineBufferSize);
  std::unique_ptr<char[]> label = std::make_unique<char[]>(kLabelBufferSize);
  ScannerState state;

  // Runs one call in line mode with the label carried over, which makes the label buffer an input
  // as well. A caller must therefore have a terminated string in it beforehand.
  std::int32_t Run(const std::string& source, std::int32_t start, const char* search) {
    auto text = ExactCopy(source);
    // The fields are set by position: text, continue flag, start, search, line, label, length,
    // case flag, reading mode. Several are plain integers, so a swapped pair would still compile.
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
  // Each line is 254 characters plus its line end, 256 in all, so the text has 512. A single call
  // returns that end: it passes the "type" line, keeping its name as the current object, and
  // reports the "on" line.
  EXPECT_EQ(static_cast<std::int32_t>(text.size()), scan.Run(text, 0, ""));
  EXPECT_EQ(object_name, scan.state.current_object_name);
  EXPECT_EQ("on " + event_name, scan.line.get());
  // The label is 251 + 11 + 249 = 511 characters, which with the terminator has to fill the label
  // buffer to its last byte.
  EXPECT_EQ(event_name + " event for " + object_name, scan.label.get());
  EXPECT_EQ(kLabelBufferSize - 1, std::strlen(scan.label.get()));
}

TEST(ContextScannerCore, WordsUpTo255CharactersFitTheLineBuffer) {
  Scan scan;
  const std::string word(255, 'w');
  auto text = ExactCopy(word + " ");
  // The word takes 256 bytes with its terminator. The length of 256 counts the word and the space
  // after it, and the returned position lies behind that space.
  const ContextSearch search{text.get(), 0, 0, "w", scan.line.get(), scan.label.get(), 256, 1, kReadWords};
  EXPECT_EQ(256, FindInContext(str, scan.state, search));
  EXPECT_EQ(word, scan.line.get());
}

// Lines of exported source of every kind the rules tell apart, among them
// lines that lack a rule's name, empty lines and lines too long to read.
std::string GeneratedSource(unsigned seed, int lines) {
  // Several lines resemble a rule without meeting it: "u_variables_x" and "ii_function_total" hold
  // a keyword inside a name, and "type    " and "on ;" have no name at all.
  static const char* const kinds[] = {"forward",
                                      "end forward",
                                      "global type w_main from window",
                                      "global type",
                                      "type cb_ok from commandbutton within w_main",
                                      "type u_variables_x from userobject",
                                      "type    ",
                                      "end type",
                                      "type variables",
                                      "shared variables",
                                      "end variables",
                                      "forward prototypes",
                                      "public function integer of_count (string as_key)",
                                      "private subroutine of_reset ()",
                                      "public integer ii_function_total",
                                      "end prototypes",
                                      "on w_main.create",
                                      "on cb_ok.destroy",
                                      "on ue_reset;ii_count = 0",
                                      "on ;",
                                      "event open;ii_count = 0",
                                      "event type integer ue_x ()",
                                      "event ue_notify qxm_custom01",
                                      "event clicked",
                                      "event ;",
                                      "end event",
                                      "this.cb_ok=create cb_ok",
                                      "integer ii_count",
                                      "",
                                      "x"};
  // The generator's numbers are used directly with a remainder, not through a standard
  // distribution, so a given seed yields the same source with every standard library.
  std::mt19937 random(seed);
  std::vector<std::string> text;
  for (int i = 0; i < lines; ++i) {
    // The range is one larger than the table. The extra value selects the long line, which has 15
    // + 250 = 265 characters.
    const std::size_t pick = random() % (std::size(kinds) + 1);
    text.push_back(pick < std::size(kinds) ? kinds[pick] : "type variables " + std::string(250, 'v'));
  }
  return fixtures::Lines(text);
}

struct LabelledLine {
  std::string line;
  std::string label;
  bool operator==(const LabelledLine& other) const { return line == other.line && label == other.label; }
};

// Each line that the context scanner reports, by its position, as a host
// collects them: from 0 with a new scan, then with the label carried over.
std::map<std::int32_t, LabelledLine> ContextScannerReports(const std::string& source, const char* search) {
  std::map<std::int32_t, LabelledLine> reports;
  Scan scan;
  auto text = ExactCopy(source);
  std::int16_t continue_flag = 0;
  // The only way out is kNotFound, so the loop relies on each reported position lying further on
  // than the last.
  for (std::int32_t next = 0;;) {
    const ContextSearch call{text.get(),
                             continue_flag,
                             next,
                             search,
                             scan.line.get(),
                             scan.label.get(),
                             static_cast<std::int32_t>(source.size()),
                             1,
                             0};
    next = FindInContext(str, scan.state, call);
    if (next == kNotFound) return reports;
    // Copied at once, because the next call writes into the same buffer.
    const std::string line = scan.line.get();
    // The returned position is behind the line end, so the line's start is found by going back
    // over its text and two characters: for "x" at 10 the call returns 13, and 13 - 1 - 2 = 10.
    // This holds only for sources whose lines end in "\r\n".
    reports[next - static_cast<std::int32_t>(line.size()) - 2] = {line, scan.label.get()};
    continue_flag = kLabelCarriesOver;
  }
}

std::map<std::int32_t, LabelledLine> AllLineReports(const std::string& source, const char* search) {
  std::map<std::int32_t, LabelledLine> reports;
  LineScanOptions options;
  // With an empty search there is nothing to look for in a line, so the option asks for all of
  // them, as the context scanner is asked to do by an empty search.
  options.every_line = search[0] == '\0';
  // The callback captures nothing and gets its data through the untyped context pointer. The cast
  // inside must name exactly the type of the pair declared below.
  const auto collect = [](const ReportedLine& line, void* context) {
    auto& to = *static_cast<std::pair<const std::string*, std::map<std::int32_t, LabelledLine>*>*>(context);
    (*to.second)[line.line_start] = {to.first->substr(line.line_start, line.line_length), line.label};
    // False lets the scan go on to the next line.
    return false;
  };
  std::pair<const std::string*, std::map<std::int32_t, LabelledLine>*> context{&source, &reports};
  const LineScan scan{source.data(), static_cast<std::int32_t>(source.size()), search, options, collect, &context};
  // The map keeps one entry for each line start, so a line reported twice would make the returned
  // count larger than the map and fail here.
  EXPECT_EQ(static_cast<std::int32_t>(reports.size()), ScanLines(scan)) << "lines reported";
  return reports;
}

TEST(ScanLinesCore, ReportsEachLineThatTheContextScannerReportsUnderTheSameLabel) {
  std::vector<std::string> sources = {fixtures::Lines(fixtures::WorkedExample())};
  for (unsigned seed = 1; seed <= 20; ++seed) sources.push_back(GeneratedSource(seed, 300));
  std::size_t compared = 0;
  for (const std::string& source : sources) {
    for (const char* search : {"", "ii_count", "cb_ok", "e", "type", "w_main"}) {
      const auto old_reports = ContextScannerReports(source, search);
      const auto all_reports = AllLineReports(source, search);
      compared += old_reports.size();
      // The comparison goes one way: what the context scanner reports must be found by ScanLines
      // with the same text and label, while further lines from ScanLines are accepted.
      for (const auto& [start, reported] : old_reports) {
        const auto found = all_reports.find(start);
        ASSERT_NE(all_reports.end(), found) << "line at " << start << " for " << search << ": " << reported.line;
        EXPECT_EQ(reported.line, found->second.line);
        EXPECT_EQ(reported.label, found->second.label) << "line at " << start << ": " << reported.line;
      }
    }
  }
  // Keeps the test from passing on empty reports: with 1 + 20 = 21 sources, more than 2100 lines
  // must have been compared.
  EXPECT_GT(compared, sources.size() * 100) << "lines compared";
}

// Every call's results, buffers and current object are those of the
// scanner as it was first written, in both reading modes and for both case
// flags, on sources of every kind of line and on texts of few characters.
TEST(ContextScannerCore, ScansAsTheFirstScannerDid) {
  std::mt19937 random(3);
  std::vector<std::string> sources = {fixtures::Lines(fixtures::WorkedExample())};
  for (unsigned seed = 1; seed <= 10; ++seed) sources.push_back(GeneratedSource(seed, 200));
  // Texts cut anywhere from keywords, separators and line ends.
  static const char* const pieces[] = {
      "type ", "event ", "on ",  "global type ", "end forward", ";",          ".create", "\r\n", "\n",        " ",
      "  ",    "x",      "qxm_", "public ",      "function",    "subroutine", "(",       "Type", "variables", "\r"};
  for (int i = 0; i < 300; ++i) {
    std::string text;
    // The piece count is drawn once, before the loop, and is 0 to 79, so empty texts occur as
    // well.
    for (auto n = random() % 80; n > 0; --n) text += pieces[random() % std::size(pieces)];
    // Each tenth text ends in a run of 260 characters without a separator, longer than the
    // 255-character word tested above.
    if (i % 10 == 0) text += std::string(260, 'w') + "\r\n";
    sources.push_back(text);
  }
  std::size_t calls = 0;
  for (const std::string& source : sources) {
    // Each source is scanned 2 * 2 * 5 * 3 = 60 times, once for each mix of reading mode, case
    // flag, search and length.
    for (const std::int16_t reading_mode : {std::int16_t{0}, kReadWords}) {
      for (const std::int16_t case_flag : {std::int16_t{0}, std::int16_t{1}}) {
        for (const char* search : {"", "e", "t;", "ii_count", "E"}) {
          // Half the size ends the scan in the middle of the text, where no terminator marks the
          // end, and -5 tries a negative length.
          for (const std::int32_t length :
               {static_cast<std::int32_t>(source.size()), static_cast<std::int32_t>(source.size() / 2), -5}) {
            // Each scanner gets its own copy, so a change that one makes to its text cannot reach
            // the other and shows up in the comparison below.
            auto text = ExactCopy(source);
            auto reference_text = ExactCopy(source);
            // The buffers start as empty strings because they are compared even when the first
            // call finds nothing and may have written nothing.
            char line[kLineBufferSize] = "", reference_line[kLineBufferSize] = "";
            char label[kLabelBufferSize] = "", reference_label[kLabelBufferSize] = "";
            ScannerState state, reference_state;
            std::int16_t continue_flag = 0;
            // The flag is set in the loop's step, so the first call starts a new label and the
            // later ones carry it over.
            for (std::int32_t start = 0;; continue_flag = kLabelCarriesOver) {
              const ContextSearch call{text.get(), continue_flag, start,     search,      line,
                                       label,      length,        case_flag, reading_mode};
              const ContextSearch reference_call{reference_text.get(), continue_flag,   start,  search,
                                                 reference_line,       reference_label, length, case_flag,
                                                 reading_mode};
              const std::int32_t next = FindInContext(str, state, call);
              ++calls;
              ASSERT_EQ(reference::FindInContext(str, reference_state, reference_call), next) << source;
              ASSERT_STREQ(reference_line, line) << source;
              ASSERT_STREQ(reference_label, label) << source;
              ASSERT_STREQ(reference_state.current_object_name, state.current_object_name) << source;
              ASSERT_STREQ(reference_text.get(), text.get());
              // Leaves only after the comparisons, so what the final, unsuccessful call did to the
              // buffers and the state is checked too.
              if (next == kNotFound) break;
              start = next;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(calls, sources.size() * 20) << "calls compared";
}

TEST(AncestorLookupCore, TheLongestNamesFitTheirBuffers) {
  // "global type ", the name and " from " make 12 + 237 + 6 = 255 characters, or 256 with a
  // terminator.
  const std::string class_name(237, 'c');
  const std::string ancestor_name(253, 'a');
  const std::string text = "x\r\nglobal type " + class_name + " from " + ancestor_name + "\r\nend type";
  auto ancestor = std::make_unique<char[]>(kAncestorBufferSize);
  auto source = ExactCopy(text);
  // The result is the start of the line after the declaration, which here is "end type".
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
  // Many inputs stop inside something: a string or comment left open, or a '~' as the last
  // character, where skipping the escaped character would step over the terminator. In "'x~'" the
  // last quote is escaped, so that string stays open as well.
  for (const std::string input : {"", "abc", "\"~", "'x~'", "x /* c */", "a // b", "/*", "/* */ \"abc", "~~~"}) {
    auto output = std::make_unique<char[]>(input.size() + 1);
    const std::size_t written = StripCommentsInto(ExactCopy(input).get(), output.get());
    // The returned length leaves out the terminator, which is why the output needs one byte more
    // than the input's length.
    EXPECT_EQ(written, std::strlen(output.get())) << input;
    EXPECT_LE(written, input.size());
  }
}

TEST(SourceEditCore, SearchesAndSplicesAtTheTextsEnd) {
  auto text = ExactCopy("abc");
  // The end of the text is a valid start, where an empty pattern matches; one position further is
  // outside.
  EXPECT_EQ(3, FindFrom(str, text.get(), 3, "", 1));
  EXPECT_EQ(-1, FindFrom(str, text.get(), 4, "", 1));
  // The size includes the terminator: 3 + 2 + 1 = 6 for "abcde". SpliceInto is not told the size
  // of its output, so the block must be allocated from this value first.
  const auto size = SplicedSize(str, text.get(), {3, 0}, "de");
  ASSERT_TRUE(size.has_value());
  auto spliced = std::make_unique<char[]>(*size);
  SpliceInto(str, spliced.get(), text.get(), {3, 0}, "de");
  EXPECT_STREQ("abcde", spliced.get());
  // A stretch of one character at position 3 would end at 4, past the text, so there is no size.
  EXPECT_FALSE(SplicedSize(str, text.get(), {3, 1}, "").has_value());
}

}  // namespace
}  // namespace seekutil

namespace seekutil {
namespace {

std::string RandomText(std::mt19937& random, std::size_t length, const std::string& alphabet) {
  std::string text(length, ' ');
  // The alphabet must not be empty, as its size is the divisor. A character listed in a short
  // alphabet turns up more often, which is how the tests make line ends and quotes frequent.
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  return text;
}

struct SplitLine {
  std::int32_t start, length, number;
  bool operator==(const SplitLine& other) const {
    return start == other.start && length == other.length && number == other.number;
  }
};

// Splits at "\r", "\n" or "\r\n" and numbers the lines from 1. "a\r\n\nb" gives {0, 1, 1}, {3, 0,
// 2} and {4, 1, 3}. A line end that closes the text adds no empty line after it, and an empty text
// has no lines.
std::vector<SplitLine> ReferenceLines(const std::string& text) {
  std::vector<SplitLine> lines;
  std::size_t start = 0;
  std::int32_t number = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(end - start), ++number});
    // Steps over the '\n' of a pair so that it counts as one line end. The reverse order, "\n\r",
    // counts as two.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

// Line ends at every distance from the edges of the blocks that the scans
// read at a time.
TEST(ScanLinesCore, SplitsLinesAsAByteByByteReaderDoesAcrossBlockEdges) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    // Odd rounds draw from four characters, half of them line ends, for very short lines. Even
    // rounds draw from 28, so line ends are about 14 characters apart.
    const std::string text =
        RandomText(random, random() % 300, round % 2 ? "\r\nab" : "\r\nabcdefghijklmnopqrstuvwxyz");
    std::vector<SplitLine> lines;
    LineScanOptions options;
    options.every_line = true;
    const auto collect = [](const ReportedLine& line, void* context) {
      static_cast<std::vector<SplitLine>*>(context)->push_back({line.line_start, line.line_length, line.line_number});
      return false;
    };
    const auto exact = ExactCopy(text);
    // No search text is given, which goes together with every_line being set.
    const LineScan scan{exact.get(), static_cast<std::int32_t>(text.size()), nullptr, options, collect, &lines};
    EXPECT_EQ(static_cast<std::int32_t>(lines.size()), ScanLines(scan));
    ASSERT_EQ(ReferenceLines(text), lines) << text;
  }
}

// Returns a pointer into the given text, or null when there is no match, so the text must outlive
// the result. Ignoring case folds the letters A to Z alone, in both text and needle.
const char* NaiveFind(const std::string& text, const std::string& needle, bool ignore_case) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  // Written as a sum because the sizes are unsigned: subtracting a longer needle from the text's
  // size would wrap to a huge limit.
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < needle.size() && (ignore_case ? lower(text[at + k]) == lower(needle[k]) : text[at + k] == needle[k]))
      ++k;
    if (k == needle.size()) return text.data() + at;
  }
  return nullptr;
}

TEST(TextFinderCore, FindsWhatANaiveSearchFindsAtEveryAlignment) {
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    const bool ignore_case = round % 2 == 1;
    // '@' and '`' differ from 'A' and 'a' only in the case bit.
    const std::string text = RandomText(random, random() % 120, "aAbB@`");
    const std::string needle = RandomText(random, 1 + random() % 5, "aAbB@`");
    const TextFinder finder(needle.data(), needle.size(), ignore_case);
    const char* expected = NaiveFind(text, needle, ignore_case);
    // Compares addresses, not contents, so a match at a later place than the first one fails.
    ASSERT_EQ(expected, finder.FindIn(text.data(), text.data() + text.size()))
        << text << " / " << needle << (ignore_case ? " ignoring case" : "");
  }
}

// The comment stripper as it was first written, one byte at a time.
std::string ReferenceStrip(const std::string& input) {
  std::string out;
  const char* in = input.c_str();
  const auto opens_comment = [](const char* p) { return p[0] == '/' && (p[1] == '/' || p[1] == '*'); };
  while (*in != '\0') {
    if (*in == '"' || *in == '\'') {
      const char quote = *in;
      out += *in++;
      while (*in != '\0') {
        const char c = *in;
        out += *in++;
        if (c == quote) break;
        // The character after '~' is copied without being looked at, so an escaped quote does not
        // close the string: "a~"b" is one string from the first quote to the last.
        if (c == '~' && *in != '\0') out += *in++;
      }
    } else if (in[0] == '/' && in[1] == '/') {
      while (*in != '\0' && *in != '\n') ++in;
    } else if (in[0] == '/' && in[1] == '*') {
      const char* end = std::strstr(in + 2, "*/");
      if (end == nullptr) break;
      in = end + 2;
      while (*in != '\0' && *in != '\n' && !IsIdentifierCharacter(*in) && !opens_comment(in)) ++in;
    } else {
      out += *in++;
    }
  }
  return out;
}

// Comments made spaces, one byte at a time, their line ends kept; nothing
// after a block comment is dropped.
std::string ReferenceBlank(const std::string& input) {
  // The output starts as a copy and is overwritten in place, so each character that stays keeps
  // its position.
  std::string out = input;
  const auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (out[i] != '\r' && out[i] != '\n') out[i] = ' ';
    }
  };
  std::size_t i = 0;
  const std::size_t n = input.size();
  while (i < n) {
    if (input[i] == '"' || input[i] == '\'') {
      const char quote = input[i++];
      while (i < n) {
        const char c = input[i++];
        if (c == quote) break;
        if (c == '~' && i < n) ++i;
      }
    } else if (input.compare(i, 2, "//") == 0) {
      // The range to blank stops before the '\n', and blank itself leaves a '\r' alone:
      // "a//b\r\nc" becomes "a", three spaces, "\r\nc".
      const std::size_t end = input.find('\n', i);
      blank(i, end == std::string::npos ? n : end);
      i = end == std::string::npos ? n : end;
    } else if (input.compare(i, 2, "/*") == 0) {
      const std::size_t end = input.find("*/", i + 2);
      blank(i, end == std::string::npos ? n : end + 2);
      i = end == std::string::npos ? n : end + 2;
    } else {
      ++i;
    }
  }
  // The added terminator lets the caller compare text.size() + 1 bytes and so check that the real
  // output is terminated in the right place.
  return out + '\0';
}

TEST(CommentStripperCore, StripsAsTheByteByByteStripperDidAndBlanksTheSameComments) {
  std::mt19937 random(5);
  for (int round = 0; round < 20000; ++round) {
    // Every third round uses just four characters, which makes comment openings and endings
    // frequent; the others mix in quotes, escapes and both line end characters.
    const std::string text = RandomText(random, random() % 100, round % 3 ? "/*\"'~\r\n a" : "/*a\n");
    const auto input = ExactCopy(text);
    const auto stripped = std::make_unique<char[]>(text.size() + 1);
    EXPECT_EQ(ReferenceStrip(text).size(), StripCommentsInto(input.get(), stripped.get()));
    ASSERT_EQ(ReferenceStrip(text), stripped.get()) << text;

    const auto blanked = std::make_unique<char[]>(text.size() + 1);
    BlankCommentsInto(input.get(), text.size(), blanked.get());
    // The string is built with an explicit length, so the comparison does not stop at a terminator
    // written too early.
    ASSERT_EQ(ReferenceBlank(text), std::string(blanked.get(), text.size() + 1)) << text;
  }
}

}  // namespace
}  // namespace seekutil
