// A search as libseek prints it, in memory: each entry's lines made on the
// thread that searched it and written out in the search's order, byte for
// byte the same on any number of threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hosts/libseek/core/hit_printer.h"
#include "hosts/seekhost/core/search_run.h"
#include "testing/fixtures/memory_reader.h"
#include "testing/fixtures/search_reference.h"
#include "testing/fixtures/source_text.h"

namespace {

using libseek::HitPrinter;
using libseek::PrintChoices;
using libseek::PrintedInOrder;
using seekhost::SearchRequest;
using seekhost::SearchSummary;

// Texts as they are.
class PlainText : public libseek::OutputText {
 public:
  // All four conversions hand the bytes through unchanged, so the expected texts below can be
  // compared with the output byte for byte.
  void AppendText(std::string* to, std::string_view text) const override { to->append(text); }
  void AppendPath(std::string* to, std::string_view path) const override { to->append(path); }
  std::string Utf8Text(std::string_view text) const override { return std::string(text); }
  std::string Utf8Path(std::string_view path) const override { return std::string(path); }
};

struct Printed {
  std::string output;  // stdout, with "[error ...]" where each error came
  SearchSummary summary;
  std::size_t lines = 0;
};

// `writes` > 0: the output goes after that many writes.
Printed Print(fixtures::MemoryReader& reader, SearchRequest request, const PrintChoices& choices, std::size_t threads,
              std::size_t writes = 0) {
  // The request came by value, so the thread count set here stays out of the caller's request,
  // which the tests use again for further runs.
  request.threads = threads;
  const PlainText text;
  Printed printed;
  std::size_t written = 0;
  // The limit is checked before anything is appended, so a refused write leaves no trace in the
  // output. With `writes` = 1 the first call appends and returns true, and the second returns
  // false. Zero sets no limit.
  PrintedInOrder in_order(choices, [&](std::string_view lines) {
    if (writes != 0 && written == writes) return false;
    ++written;
    printed.output.append(lines);
    return true;
  });
  // The factory makes a new HitPrinter at each call, and the printers share nothing here but the
  // choices and the text object, both const. What Take returns goes back to the search, which is
  // how a refused write comes to cancel it. Errors are appended to the same string as the lines,
  // so comparing the output also checks where each error came.
  printed.summary = seekhost::RunSearch(
      reader, request, fixtures::RulesOf(request), [&] { return std::make_unique<HitPrinter>(choices, text); },
      [&](const seekhost::EntryOutput& entry) { return in_order.Take(entry); }, {},
      [&](const std::string& what, std::optional<int>) { printed.output += "[error " + what + "]\n"; });
  printed.lines = in_order.lines();
  return printed;
}

const std::string kWindow = fixtures::Lines({
    "global type w_a from window",
    "end type",
    "type variables",
    "long il_total, il_subtotal",
    "end variables",
    "public function long of_total ();return il_total",
    "end function",
});
const std::string kObject = fixtures::Lines({
    "global type u_b from nonvisualobject",
    "end type",
    "forward prototypes",
    "public subroutine of_reset ()",
    "end prototypes",
    "public subroutine of_reset ();il_total = 0 // the total",
    "end subroutine",
});

class SearchPrinting : public ::testing::Test {
 protected:
  // u_b has the same source in both libraries, so only the library's name tells its lines apart.
  // u_none has no match and must leave nothing in the output, not even a count of 0 under -c.
  void SetUp() override {
    reader.libraries["a.qxl"] = {{"w_a", 2, kWindow}, {"u_b", 3, kObject}};
    reader.libraries["b.qxl"] = {{"u_none", 3, "nothing here\r\n"}, {"u_b", 3, kObject}};
    request.libraries = {"a.qxl", "b.qxl"};
    request.patterns = {"total"};
  }
  fixtures::MemoryReader reader;
  SearchRequest request;
};

struct Case {
  const char* what;
  std::vector<const char*> flags;  // of the request and the choices
  std::string expected;
};

// Some flags change what is found (-v, -w), some how it is printed (-n, -h), and -l and -C1 set
// both structs. A flag without a branch here changes nothing.
void Apply(const std::vector<const char*>& flags, SearchRequest* request, PrintChoices* choices) {
  // Each pointer becomes a std::string here, so that == below compares the characters and not the
  // addresses.
  for (const std::string flag : flags) {
    if (flag == "-n") choices->line_numbers = true;
    if (flag == "-h") choices->with_names = false;
    if (flag == "-v") request->invert = true;
    if (flag == "-w") request->whole_word = true;
    if (flag == "-o") choices->only_matching = true;
    if (flag == "-c") choices->count = true;
    // One hit is enough to name an entry, so its further hits are not asked for.
    if (flag == "-l") {
      choices->files_with_matches = true;
      request->max_hits_per_entry = 1;
    }
    if (flag == "--color") choices->color = true;
    if (flag == "--json") choices->json = true;
    // No line counts are set: context_given by itself brings the "--" between groups.
    if (flag == "-C0") choices->context_given = true;
    if (flag == "-C1") {
      choices->context_given = true;
      request->context_before = request->context_after = 1;
    }
    if (flag == "--label=*variables") request->labels.any_of = {"*variables"};
  }
}

TEST_F(SearchPrinting, PrintsEachEntrysLinesInTheSearchsOrderOnAnyNumberOfThreads) {
  const std::vector<Case> cases = {
      {"names, numbers and labels",
       {"-n"},
       "a.qxl:w_a:4:Instance Variables:long il_total, il_subtotal\n"
       "a.qxl:w_a:6:of_total  function:public function long of_total ();return il_total\n"
       "a.qxl:u_b:6:of_reset  subroutine:public subroutine of_reset ();il_total = 0 // the total\n"
       "b.qxl:u_b:6:of_reset  subroutine:public subroutine of_reset ();il_total = 0 // the total\n"},
      {"without names, a label filter",
       {"-h", "--label=*variables"},
       "Instance Variables:long il_total, il_subtotal\n"},
      {"the lines that do not match",
       {"-v", "-n", "--label=*variables"},
       "a.qxl:w_a:3:Instance Variables:type variables\n"
       "a.qxl:w_a:5:Instance Variables:end variables\n"},
      {"each match alone",
       {"-o", "-w"},
       "a.qxl:u_b:of_reset  subroutine:total\n"
       "b.qxl:u_b:of_reset  subroutine:total\n"},
      {"counts", {"-c"}, "a.qxl:w_a:2\na.qxl:u_b:1\nb.qxl:u_b:1\n"},
      {"counts without names", {"-c", "-h"}, "2\n1\n1\n"},
      {"entries", {"-l"}, "a.qxl:w_a\na.qxl:u_b\nb.qxl:u_b\n"},
      {"context: groups of entries apart, none before the first",
       {"-C1", "-n"},
       "a.qxl:w_a-3-Instance Variables-type variables\n"
       "a.qxl:w_a:4:Instance Variables:long il_total, il_subtotal\n"
       "a.qxl:w_a-5-Instance Variables-end variables\n"
       "a.qxl:w_a:6:of_total  function:public function long of_total ();return il_total\n"
       "a.qxl:w_a-7-of_total  function-end function\n"
       "--\n"
       "a.qxl:u_b-5-of_reset  subroutine-end prototypes\n"
       "a.qxl:u_b:6:of_reset  subroutine:public subroutine of_reset ();il_total = 0 // the total\n"
       "a.qxl:u_b-7-of_reset  subroutine-end subroutine\n"
       "--\n"
       "b.qxl:u_b-5-of_reset  subroutine-end prototypes\n"
       "b.qxl:u_b:6:of_reset  subroutine:public subroutine of_reset ();il_total = 0 // the total\n"
       "b.qxl:u_b-7-of_reset  subroutine-end subroutine\n"},
      {"no context lines: groups within an entry apart too",
       {"-C0", "-h"},
       "Instance Variables:long il_total, il_subtotal\n"
       "--\n"
       "of_total  function:public function long of_total ();return il_total\n"
       "--\n"
       "of_reset  subroutine:public subroutine of_reset ();il_total = 0 // the total\n"
       "--\n"
       "of_reset  subroutine:public subroutine of_reset ();il_total = 0 // the total\n"},
      {"colours",
       {"--color", "-n", "--label=*variables"},
       "\x1b[35ma.qxl:w_a\x1b[m\x1b[36m:\x1b[m\x1b[32m4\x1b[m\x1b[36m:\x1b[m\x1b[33mInstance "
       "Variables\x1b[m\x1b[36m:\x1b[m"
       "long il_\x1b[01;31mtotal\x1b[m, il_sub\x1b[01;31mtotal\x1b[m\n"},
      {"JSON",
       {"--json", "--label=*variables"},
       "{\"library\":\"a.qxl\",\"entry\":\"w_a\",\"type\":2,\"line_number\":4,\"label\":\"Instance Variables\","
       "\"line\":\"long il_total, il_subtotal\"}\n"},
  };
  // One thread's output is held against the written-out text, and the threaded runs against that
  // output. A wrong layout so fails the first check, and an order that depends on threads the
  // second.
  for (const Case& one : cases) {
    // A copy and new choices for each case, or the flags of one would carry over into the next.
    SearchRequest asked = request;
    PrintChoices choices;
    Apply(one.flags, &asked, &choices);
    const Printed alone = Print(reader, asked, choices, 1);
    EXPECT_EQ(one.expected, alone.output) << one.what;
    for (const bool any_thread : {false, true}) {
      reader.any_thread = any_thread;
      for (const std::size_t threads : {2u, 4u}) {
        EXPECT_EQ(alone.output, Print(reader, asked, choices, threads).output) << one.what << ", " << threads;
      }
    }
    // The reader is shared by the cases, and the next one's run on one thread comes before the
    // loop sets this again.
    reader.any_thread = false;
  }
}

TEST_F(SearchPrinting, AReadsErrorComesAfterTheLinesOfItsLibrarysEntries) {
  // A failed read does not end the search: what a.qxl gave is printed, the error follows, and
  // b.qxl is searched as usual.
  reader.failures["a.qxl"] = "damaged after its entries";
  const std::string expected =
      "a.qxl:w_a:of_total  function:public function long of_total ();return il_total\n"
      "a.qxl:u_b:of_reset  subroutine:public subroutine of_reset ()\n"
      "a.qxl:u_b:of_reset  subroutine:public subroutine of_reset ();il_total = 0 // the total\n"
      "[error a.qxl: damaged after its entries]\n"
      "b.qxl:u_b:of_reset  subroutine:public subroutine of_reset ()\n"
      "b.qxl:u_b:of_reset  subroutine:public subroutine of_reset ();il_total = 0 // the total\n";
  request.patterns = {"of_"};
  for (const bool any_thread : {false, true}) {
    reader.any_thread = any_thread;
    for (const std::size_t threads : {1u, 2u, 4u}) {
      const Printed printed = Print(reader, request, PrintChoices(), threads);
      EXPECT_EQ(expected, printed.output) << threads << " threads";
      EXPECT_EQ(5u, printed.summary.hits);
    }
  }
}

TEST_F(SearchPrinting, StopsOnceTheOutputHasGone) {
  for (const std::size_t threads : {1u, 4u}) {
    // Both lines of w_a go out in the one write allowed. The next write, for u_b, is refused, and
    // that cancels the search. Whatever four threads have searched by then, nothing after w_a may
    // show.
    const Printed printed = Print(reader, request, PrintChoices(), threads, 1);
    EXPECT_TRUE(printed.summary.cancelled);
    EXPECT_EQ(
        "a.qxl:w_a:Instance Variables:long il_total, il_subtotal\n"
        "a.qxl:w_a:of_total  function:public function long of_total ();return il_total\n",
        printed.output);
    EXPECT_EQ(2u, printed.lines);
  }
  // -q: nothing printed, the search ends at the first hit.
  PrintChoices quiet;
  quiet.quiet = true;
  request.max_hits_per_entry = 1;
  // No write limit is given, so the sink refuses nothing: the stop has to come from Take itself.
  // w_a has two matching lines, and the limit of one leaves a single hit to count.
  const Printed told = Print(reader, request, quiet, 4);
  EXPECT_EQ("", told.output);
  EXPECT_TRUE(told.summary.cancelled);
  EXPECT_EQ(1u, told.summary.hits);
}

// An entry's many lines go out a piece at a time: once the output has gone,
// the lines counted are about those written, not the whole entry's.
TEST_F(SearchPrinting, ALongEntryIsWrittenInPieces) {
  std::vector<std::string> lines;
  // Every line matches, so an entry written whole would count 20000 lines in its first write.
  for (int i = 0; i < 20000; ++i) lines.push_back("long il_total" + std::to_string(i));
  reader.libraries["a.qxl"] = {{"u_many", 3, fixtures::Lines(lines)}};
  const Printed printed = Print(reader, request, PrintChoices(), 2, 1);
  EXPECT_TRUE(printed.summary.cancelled);
  EXPECT_GT(printed.lines, 0u);
  // Any piece under half the entry passes, which leaves room to change the size of a piece.
  EXPECT_LT(printed.lines, 10000u);
  // The exact check: the count must equal the line ends that reached the output.
  EXPECT_EQ(printed.lines, static_cast<std::size_t>(std::count(printed.output.begin(), printed.output.end(), '\n')));
}

}  // namespace
