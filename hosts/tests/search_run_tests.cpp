// The search engine in memory: each entry's lines and labels exactly as the
// line scan of its whole source gives them, and the whole search's hits in
// one order on any number of threads, over entries held in memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hosts/seekhost/core/search_run.h"
#include "hosts/seekhost/core/source_search.h"
#include "testing/fixtures/memory_reader.h"
#include "testing/fixtures/search_reference.h"
#include "testing/fixtures/source_text.h"

namespace {

using seekhost::SearchHit;
using seekhost::SearchRequest;
using seekhost::SearchSummary;
using ::testing::ElementsAre;

// Sources shaped like exported ones, with what the scanner's rules turn on:
// type definitions, sections, scripts, comments that open and close on other
// lines, strings, every kind of line end, NUL bytes, long lines.
std::string RandomSource(std::mt19937& random) {
  // Lines are drawn in any order, so a script may lack its end and a comment may stay open to the
  // end of the source. The last one, 300 t's and "otal", holds its only "total" at the far end,
  // from offset 299.
  static const std::vector<std::string> kLines = {"forward",
                                                  "global type w_total from window",
                                                  "end type",
                                                  "end forward",
                                                  "type variables",
                                                  "long il_total // the total",
                                                  "end variables",
                                                  "forward prototypes",
                                                  "public function long of_total ()",
                                                  "end prototypes",
                                                  "public function long of_total ();long ll_total",
                                                  "return ll_total",
                                                  "end function",
                                                  "event open;il_total = 0",
                                                  "end event",
                                                  "on w_total.create",
                                                  "end on",
                                                  "/* totals are kept",
                                                  "in TOTAL */",
                                                  "type cb_total from commandbutton within w_total",
                                                  "string ls = \"total /* not a comment\"",
                                                  "event clicked;of_total() // Total",
                                                  "release 7;",
                                                  "column=(name=total dbname=\"orders.total\" )",
                                                  "global type u_totals from nonvisualobject",
                                                  "subroutine of_subtotal (long al_total)",
                                                  "end subroutine",
                                                  "",
                                                  "x",
                                                  "totaltotal total_total TOTAL",
                                                  std::string(300, 't') + "otal"};
  // Listed three times in six, "\r\n" gets about half the draws. The NUL is given with its length,
  // since "\0" by itself would make an empty string.
  static const std::vector<std::string> kEnds = {"\r\n", "\r\n", "\r\n", "\n", "\r", std::string("\0", 1)};
  std::string source;
  // 0 to 59 lines, so an empty source can come up too. Remainders of the generator's own numbers
  // give the same sources from the same seed with any standard library, which the standard
  // distributions do not promise.
  const int lines = static_cast<int>(random() % 60);
  for (int i = 0; i < lines; ++i) {
    source += kLines[random() % kLines.size()];
    source += kEnds[random() % kEnds.size()];
  }
  if (random() % 2 == 0) source += kLines[random() % kLines.size()];  // a last line without an end
  return source;
}

// Puts the engine's result into the form ReferenceSearch returns, so that the two compare with ==.
// FillHit works from the line together with the source and the findings, so both must stay as
// Search left them until the loop is done.
std::vector<fixtures::ReferenceLine> Found(const SearchRequest& request, std::int16_t type, const std::string& source) {
  seekhost::SourceSearch search(request, fixtures::RulesOf(request));
  seekhost::Findings findings;
  search.Search("lib", "e", type, source, &findings);
  std::vector<fixtures::ReferenceLine> lines;
  for (const seekhost::FoundLine& line : findings.lines) {
    SearchHit hit;
    seekhost::FillHit("lib", "e", type, source, findings, line, &hit);
    lines.push_back({hit.line_number, hit.label, hit.line, hit.spans});
  }
  return lines;
}

// The flags go by position: Request({"TOTAL", "on"}, true, true, false, false, 1) ignores case,
// wants whole words, takes the patterns as plain text, searches comments too and stops at one hit
// per entry. A max of 0 sets no limit.
SearchRequest Request(std::vector<std::string> patterns, bool ignore_case = false, bool whole_word = false,
                      bool regex = false, bool skip_comments = false, std::size_t max = 0) {
  SearchRequest request;
  request.patterns = std::move(patterns);
  request.ignore_case = ignore_case;
  request.whole_word = whole_word;
  request.regex = regex;
  request.skip_comments = skip_comments;
  request.max_hits_per_entry = max;
  return request;
}

// Takes and returns a copy, as Labelled does, so the two can be wrapped around Request within a
// list. The request passed in is not changed.
SearchRequest Inverted(SearchRequest request) {
  request.invert = true;
  return request;
}

// Replaces both lists, so an empty one here also clears what the request had.
SearchRequest Labelled(SearchRequest request, std::vector<std::string> any_of, std::vector<std::string> none_of) {
  request.labels.any_of = std::move(any_of);
  request.labels.none_of = std::move(none_of);
  return request;
}

TEST(SourceSearch, GivesTheLinesAndLabelsOfTheWholeSourcesScan) {
  // The options are mixed because they bear on each other. With a limit and a label filter
  // together, for example, a line the filter drops must not use up the limit, and the limit of an
  // inverted search counts lines without a match.
  const std::vector<SearchRequest> requests = {
      Request({"total"}),
      Request({"total"}, true),
      Request({"total"}, false, true),
      Request({"TOTAL"}, true, true),
      Request({"total"}, false, false, false, true),
      Request({"to tal"}, false, false, false, true),
      Request({"total"}, true, false, false, false, 2),
      Request({"l_t"}),
      Request({"end"}, false, true),
      Request({"of_[a-z]*total"}, false, false, true),
      Request({"^end"}, true, false, true, true),
      Request({"total", "end"}),
      Request({"TOTAL", "on"}, true, true, false, false, 1),
      Inverted(Request({"total"}, true)),
      Inverted(Request({"end|^$"}, false, false, true, false, 3)),
      Labelled(Request({"total"}), {"*function*", "*variables*"}, {}),
      Labelled(Request({"total"}, false, false, false, false, 2), {}, {"*definition*"}),
      Labelled(Request({"o[nf]"}, false, false, true, false, 1), {"*event*"}, {}),
  };
  // A fixed seed, so a failure comes back on the next run with the same source.
  std::mt19937 random(20261224);
  int compared = 0, with_lines = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string source = RandomSource(random);
    for (const SearchRequest& request : requests) {
      // The entry's type is given to the engine and to the reference alike, so each source is
      // searched as both types.
      for (const std::int16_t type : {std::int16_t{2}, std::int16_t{1}}) {
        const std::vector<fixtures::ReferenceLine> expected = fixtures::ReferenceSearch(request, type, source);
        // Stops at the first difference and prints its source. Going on could repeat that text for
        // thousands of comparisons.
        ASSERT_EQ(expected, Found(request, type, source))
            << "pattern " << request.patterns.front() << " type " << type << " in\n"
            << source;
        ++compared;
        with_lines += !expected.empty();
      }
    }
  }
  // Two empty results are equal as well, so the comparisons prove little unless many find
  // something. 400 rounds of 18 requests and 2 types make 14400, of which more than 4800 must have
  // lines.
  EXPECT_GT(with_lines, compared / 3);  // the sources do match, and often
}

TEST(SourceSearch, PlainSpansAreTheMatchersSpans) {
  std::mt19937 random(7);
  // Few characters, so that short texts are found often. Both cases of four letters try the case
  // rule, and the underscore, blank and digit try the edges of words.
  const std::string alphabet = "tToOaAlL_ 1x";
  for (int round = 0; round < 3000; ++round) {
    std::string line, text;
    for (std::size_t i = random() % 40; i > 0; --i) line += alphabet[random() % alphabet.size()];
    // One to three characters and never none, as an empty search text is an error to RunSearch.
    // The line above may be empty.
    for (std::size_t i = random() % 3 + 1; i > 0; --i) text += alphabet[random() % alphabet.size()];
    // Two separate draws, so all four pairs of rules come up.
    const seekhost::MatchRules rules{random() % 2 == 0, random() % 2 == 0};
    const seekhost::LineMatcher matcher({text}, rules, false);
    // AppendPlainSpans adds to what it is given, so each round starts from an empty vector.
    std::vector<seekhost::Span> spans;
    seekhost::AppendPlainSpans(line, text, rules, &spans);
    ASSERT_EQ(matcher.Spans(line), spans) << "'" << text << "' in '" << line << "'";
  }
}

using fixtures::MemoryReader;

// The hits stand in both vectors: `hits` to count and cut them, `events` to show where an error
// fell among them.
struct Outcome {
  std::vector<std::string> hits;    // LIBRARY:ENTRY:NUMBER:LABEL:LINE
  std::vector<std::string> events;  // hits and errors, as they came
  SearchSummary summary;
};

// The callbacks write to `run` and `last_done` without a lock, so they depend on RunSearch calling
// them one at a time, whatever the number of threads.
Outcome Search(MemoryReader& reader, SearchRequest request, std::size_t threads, std::size_t stop_after = 0) {
  request.threads = threads;
  Outcome run;
  std::size_t last_done = 0;
  run.summary = seekhost::RunSearch(
      reader, request, fixtures::RulesOf(request),
      [&](const SearchHit& hit) {
        std::string text =
            hit.library + ":" + hit.entry + ":" + std::to_string(hit.line_number) + ":" + hit.label + ":" + hit.line;
        for (const auto& line : hit.context_before) text += "|-" + std::to_string(line.line_number);
        for (const auto& line : hit.context_after) text += "|+" + std::to_string(line.line_number);
        run.hits.push_back(text);
        run.events.push_back(text);
        // The hit is stored before this test, so the one that reaches the limit is kept: with 25,
        // the 25th call returns false.
        return stop_after == 0 || run.hits.size() < stop_after;
      },
      [&](const seekhost::SearchProgress& progress) {
        // Progress may stand still but not go back, and may not pass the total known at that
        // moment.
        EXPECT_GE(progress.entries_done, last_done);
        EXPECT_LE(progress.entries_done, progress.entries_total);
        last_done = progress.entries_done;
        return true;
      },
      [&](const std::string& what, std::optional<int>) { run.events.push_back("error " + what); });
  return run;
}

class SearchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(11);
    for (const std::string library : {"a.qxl", "b.qxl", "c.qxl"}) {
      request.libraries.push_back(library);
      // Entries 0, 7, 14 and so on to 294 get type 1: 43 of the 300, which leaves 257 of type 2 in
      // each library. The names run from e1000 to e1299, all of one length, and are the same in
      // the three libraries, while the sources differ.
      for (int i = 0; i < 300; ++i) {
        reader.libraries[library].push_back(
            {"e" + std::to_string(1000 + i), static_cast<std::int16_t>(i % 7 == 0 ? 1 : 2), RandomSource(random)});
      }
    }
    request.patterns = {"total"};
  }
  MemoryReader reader;
  SearchRequest request;
};

TEST_F(SearchRun, AnyNumberOfThreadsGivesOneThreadsHitsInItsOrder) {
  reader.failures["b.qxl"] = "damaged after its entries";
  // Entries 3 and 10 are both of type 2, so a filter on that type does not remove them.
  reader.passed_over = {"e1003", "e1010"};
  std::vector<SearchRequest> requests;
  requests.push_back(request);
  SearchRequest regex = request;
  regex.patterns = {"of_[a-z]+", "TOTAL"};
  regex.regex = true;
  regex.ignore_case = true;
  requests.push_back(regex);
  SearchRequest context = request;
  context.context_before = 2;
  context.context_after = 1;
  context.skip_comments = true;
  requests.push_back(context);
  // Joins a limit with a type filter. At most one hit can come from each of the 771 entries of
  // type 2, so the 500 asked for below needs about two in three of them to match.
  SearchRequest limited = request;
  limited.max_hits_per_entry = 1;
  limited.entry_type = 2;
  requests.push_back(limited);
  for (const SearchRequest& asked : requests) {
    // This run is the measure for the threaded ones, so its own numbers are checked first.
    const Outcome one = Search(reader, asked, 1);
    ASSERT_GT(one.hits.size(), 500u);
    // The index passes over two entries of each library; unfiltered, those
    // of a library whose read fails are not counted.
    const bool candidates_only = !asked.regex && !asked.entry_type;
    // 3 x 257 = 771 with the type filter. For plain text without it, b.qxl's two entries drop out
    // of the total, 900 - 2 = 898, and out of those passed over, 6 - 2 = 4. A regular expression
    // passes over none and counts all 900.
    EXPECT_EQ(one.summary.entries_total, asked.entry_type ? 771u : candidates_only ? 898u : 900u);
    EXPECT_EQ(one.summary.entries_passed_over, asked.regex ? 0u : candidates_only ? 4u : 6u);
    EXPECT_THAT(one.summary.errors, ElementsAre("b.qxl: damaged after its entries"));
    // The library's error comes after its entries' hits, before the next one's.
    const auto error = std::find(one.events.begin(), one.events.end(), "error b.qxl: damaged after its entries");
    ASSERT_NE(error, one.events.end());
    // A find that gives 0 means the text begins with the library's name. The hits of b.qxl and
    // c.qxl are what puts an event on either side of the error.
    EXPECT_EQ(0u, (error - 1)->find("b.qxl:"));
    EXPECT_EQ(0u, (error + 1)->find("c.qxl:"));
    // Read on the caller's thread, or on one of its own (which leaves the
    // library that fails to the caller's thread).
    for (const bool any_thread : {false, true}) {
      reader.any_thread = any_thread;
      // Fewer threads than the three libraries, as many, and more.
      for (const std::size_t threads : {2u, 3u, 8u}) {
        // Reset for each run, or the check for three reads would see the sum of the runs so far.
        reader.reads = 0;
        const Outcome many = Search(reader, asked, threads);
        // `events` holds the hits as well as the errors, so this one comparison covers their text,
        // their order and the error's place.
        EXPECT_EQ(one.events, many.events) << threads << " threads";
        EXPECT_EQ(one.summary.hits, many.summary.hits);
        EXPECT_EQ(one.summary.entries_total, many.summary.entries_total);
        EXPECT_EQ(one.summary.entries_searched, many.summary.entries_searched);
        EXPECT_EQ(one.summary.entries_matched, many.summary.entries_matched);
        EXPECT_EQ(3, reader.reads);  // each library read once
      }
      // Put back so that the next request's run on one thread does not read on another.
      reader.any_thread = false;
    }
  }
}

TEST_F(SearchRun, AStopGivesTheHitsBeforeIt) {
  const Outcome all = Search(reader, request, 1);
  for (const std::size_t threads : {1u, 4u}) {
    reader.any_thread = threads > 1;
    reader.reads = 0;
    const Outcome stopped = Search(reader, request, threads, 25);
    EXPECT_TRUE(stopped.summary.cancelled);
    // Exactly the first 25 in order, though with four threads hits from later entries may have
    // been found before the stop.
    EXPECT_EQ(std::vector<std::string>(all.hits.begin(), all.hits.begin() + 25), stopped.hits);
    if (threads > 1) continue;  // the threads' read runs ahead, as far as their batches hold
    // The 25 hits all come from a.qxl, so on one thread the search ends before b.qxl is read.
    EXPECT_EQ(1, reader.reads);
    EXPECT_EQ(300u, stopped.summary.entries_total);  // the library read holds
  }
}

TEST_F(SearchRun, BadRequestsReadNothing) {
  SearchRequest bad = request;
  bad.patterns = {"(unclosed"};
  bad.regex = true;
  const Outcome run = Search(reader, bad, 4);
  // Only the beginning is compared, as the rest of the message is free to say what is wrong with
  // the expression.
  EXPECT_THAT(run.summary.errors, ElementsAre(::testing::StartsWith("not a regular expression: '(unclosed'")));
  // regex is turned off again here, so the empty text is refused as plain text too.
  bad.patterns = {""};
  bad.regex = false;
  EXPECT_THAT(Search(reader, bad, 4).summary.errors, ElementsAre("an empty search text"));
  // `reads` is not reset between the two searches, so the one check covers both.
  EXPECT_EQ(0, reader.reads);
}

}  // namespace
