// Every export of seekutil.dll with its 1st, 2nd, ... allocation failing
// (the C run-time's allocator and GlobalAlloc): a run that fails returns
// null, leaves the caller's block as it was, shows only the box the export
// shows when memory runs out, and no run leaves a block behind once the DLL
// is unloaded. hugestr.dll, whose functions allocate nothing, is checked for
// exactly that.
#include <gmock/gmock.h>

#include <functional>

#include "hostkit/message_box_capture.h"
#include "hugestr.h"
#include "hugestr_exports.h"
#include "seekutil.h"
#include "seekutil/tests/seekutil_dll.h"
#include "testing/fixtures/fault_loop.h"
#include "testing/rig/allocation_faults.h"

namespace seekutil_test {
namespace {

// Holds a line comment, a block comment, a type declaration and an event, so that the cases below
// have something to find, strip or replace. The word "total" stands on two of its lines.
const std::string kSource = Lines({"// the main window", "global type w_main from window", "integer total = 1",
                                   "end type", "event open;total = total + 1 /* counted */", "end event"});

struct Outcome {
  U32 result;
  std::string block_text;  // the caller's block after the call
};

struct Case {
  const char* name;
  // Calls the export on `block`, a source block of kSource; returns its result.
  std::function<U32(const exports::Seekutil& seekutil, char* block)> call;
  bool takes_over_block;  // on success the result is a new block and `block` is freed
  // Null when no box may appear: the loop then compares each caption with "(none)", so an
  // unexpected box fails the test.
  const char* failure_box_caption;
};

// Zero tells the scan to go on, so ScanSourceLines runs through the whole of kSource.
std::int32_t __stdcall GoOn(const SEEKUTIL_LINE_MATCH*, void*) { return 0; }

const Case kCases[] = {
    {"DisplayMessage",
     [](const exports::Seekutil& seekutil, char*) -> U32 {
       return static_cast<U32>(seekutil.DisplayMessage(Arg("Caption"), Arg("Text")));
     },
     false, "Caption"},
    {"GetSourceContext",
     [](const exports::Seekutil& seekutil, char* block) -> U32 {
       char line[SEEKUTIL_LINE_BUFFER_SIZE], label[SEEKUTIL_LABEL_BUFFER_SIZE];
       return static_cast<U32>(seekutil.GetSourceContext(Arg(block), SEEKUTIL_NEW_SCAN, 0, Arg("total"), Arg(line),
                                                         Arg(label), static_cast<U32>(kSource.size()),
                                                         SEEKUTIL_CASE_SENSITIVE, SEEKUTIL_READ_LINES));
     },
     false, nullptr},
    {"QXGetClassName",
     [](const exports::Seekutil& seekutil, char* block) -> U32 {
       char ancestor[SEEKUTIL_ANCESTOR_BUFFER_SIZE];
       return static_cast<U32>(seekutil.QXGetClassName(Arg(block), Arg("w_main"), Arg(ancestor), 0));
     },
     false, nullptr},
    {"GetSourceSize",
     [](const exports::Seekutil& seekutil, char* block) -> U32 {
       return static_cast<U32>(seekutil.GetSourceSize(Arg(block)));
     },
     false, nullptr},
    {"ReplaceName",
     [](const exports::Seekutil& seekutil, char* block) -> U32 {
       return seekutil.ReplaceName(Arg(block), 0, 2, Arg("--"));
     },
     true, "System Error"},
    {"StripComments",
     [](const exports::Seekutil& seekutil, char* block) -> U32 { return seekutil.StripComments(Arg(block)); }, true,
     nullptr},
    {"FindGeneric",
     [](const exports::Seekutil& seekutil, char* block) -> U32 {
       return static_cast<U32>(seekutil.FindGeneric(Arg(block), 0, Arg("total"), 0, SEEKUTIL_CASE_SENSITIVE));
     },
     false, nullptr},
    {"ScanSourceLines",
     [](const exports::Seekutil& seekutil, char* block) -> U32 {
       const SEEKUTIL_LINE_PROC line_proc = &GoOn;
       // The search text is in upper case while kSource has only "total", so the two lines that
       // hold it are found through the ignore-case option alone.
       return static_cast<U32>(seekutil.ScanSourceLines(Arg(block), static_cast<U32>(kSource.size()), Arg("TOTAL"),
                                                        SEEKUTIL_SCAN_IGNORE_CASE,
                                                        Arg(reinterpret_cast<const void*>(line_proc)), 0));
     },
     false, nullptr},
    {"BlankComments",
     [](const exports::Seekutil& seekutil, char* block) -> U32 {
       // One byte more than the text, for the terminator that BlankComments writes after it.
       std::string blanked(kSource.size() + 1, 'x');
       return static_cast<U32>(
           seekutil.BlankComments(Arg(block), static_cast<U32>(kSource.size()), Arg(blanked.data())));
     },
     false, nullptr},
    {"GetSource",
     [](const exports::Seekutil& seekutil, char* block) -> U32 {
       std::string copy(kSource.size() + 1, 'x');
       seekutil.GetSource(Arg(block), Arg(copy.data()));
       // The copy is the outcome here; turning the comparison into 1 or 0 lets the loop compare it
       // between runs like any other result.
       return copy.c_str() == kSource ? 1 : 0;
     },
     false, nullptr},
};

TEST(SeekutilAllocationFaults, EveryExportFailsCleanlyAtEachAllocation) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set by the run without a failure and captured by reference, so that later runs in which
    // nothing failed are held to the same result.
    U32 succeeded = 0;
    const auto run = [&](unsigned fail_at) {
      hostkit::HostModule dll("seekutil.dll");
      hostkit::MessageBoxCapture boxes;
      // Made before the faults are set up, so this allocation is neither failed nor counted as one
      // of the DLL's.
      char* block = NewSourceBlock(kSource);
      rig::AllocationFaults faults(dll.handle(), fail_at);
      const U32 result = c.call(exports::Seekutil::Bind(dll), block);
      const bool failed = faults.failed();
      const bool took_over = c.takes_over_block && result != 0;
      if (!failed) {
        // An editing export returns the address of a new block, which may differ from run to run,
        // so only its being non-null is compared. The other exports must give the very same number
        // again.
        if (fail_at == 0) succeeded = c.takes_over_block ? (result != 0) : result;
        EXPECT_EQ(succeeded, c.takes_over_block ? (result != 0) : result);
      } else if (c.takes_over_block) {
        EXPECT_EQ(0u, result) << "a new block, although an allocation failed";
      }
      if (took_over) {
        // The new block now belongs to the test and the old one is already freed, so `block` must
        // not be touched here. Disown comes before the free because GlobalHandle needs a block
        // that still exists.
        faults.Disown(GlobalHandle(BlockAt(result)));
        FreeSourceBlock(BlockAt(result));
      } else {
        EXPECT_EQ(kSource, block) << "the caller's block is as it was";
        FreeSourceBlock(block);
      }
      for (const auto& box : boxes.boxes()) {
        EXPECT_STREQ(c.failure_box_caption ? c.failure_box_caption : "(none)", box.caption.c_str()) << box.text;
      }
      // The count of live blocks is read only after the unload, so memory that the DLL gives back
      // while unloading is not taken for a leak. This call has to come while the DLL is still
      // loaded.
      faults.KeepPatchedThroughUnload();
      dll.Unload();
      EXPECT_EQ(0u, faults.live()) << "blocks left once the DLL was unloaded";
      return failed;
    };
    // Has to come first: it records the result that the loop's last, unfailed run is compared
    // with.
    run(0);
    fixtures::RunFailingEachAllocation(run);
  }
}

// The loop reaches the allocations of the blocks that the two editing
// exports make.
TEST(SeekutilAllocationFaults, TheLoopFailsTheNewBlocksOfTheEditingExports) {
  for (const Case& c : kCases) {
    if (!c.takes_over_block) continue;
    hostkit::HostModule dll("seekutil.dll");
    hostkit::MessageBoxCapture boxes;
    char* block = NewSourceBlock(kSource);
    // Fails the very first allocation. If the editing exports made their blocks out of the loop's
    // reach, the call would succeed, and the test above would pass without having tried a failure.
    rig::AllocationFaults faults(dll.handle(), 1);
    EXPECT_EQ(0u, c.call(exports::Seekutil::Bind(dll), block)) << c.name;
    EXPECT_TRUE(faults.failed()) << c.name;
    // A failed call leaves the block with the caller, so it is freed here.
    FreeSourceBlock(block);
  }
}

void CallEveryFunction(const hostkit::HostModule& dll) {
  const exports::Hugestr hugestr = exports::Hugestr::Bind(dll);
  char text[] = "Find the Total, twice: total";
  char copy[sizeof text];
  hugestr.LoadHUGESTR(0);
  // Upper-casing comes before lower-casing, so the text ends in lower case and the searches below,
  // all for lower-case text, have something to find.
  hugestr.Hstrupr(Arg(text));
  hugestr.Hstrlwr(Arg(text));
  hugestr.Hstrlen(Arg(text));
  hugestr.Hstrcpy(Arg(copy), Arg(text));
  hugestr.Hstrncpy(Arg(copy), Arg(text), 5);
  hugestr.Hmemset(Arg(copy), 'x', 3);
  for (U32 kind : {HUGESTR_SEARCH_SUBSTRING, HUGESTR_SEARCH_ANY_OF, HUGESTR_SEARCH_LAST_CHAR}) {
    EXPECT_NE(-1, static_cast<std::int32_t>(hugestr.Hstrfunc(Arg(text), Arg("total"), kind)));
  }
  // Counted from 0: "find the total, " takes up positions 0 to 15.
  EXPECT_EQ(16, hugestr.Hstrstrn(Arg(text), Arg("twice")));
  EXPECT_NE(0u, hugestr.Hstrstr(Arg(text), Arg("twice")));
  EXPECT_NE(0u, hugestr.Hstrchr(Arg(text), 't'));
  EXPECT_NE(0, hugestr.Hstrrchrn(Arg(text), 't'));
  EXPECT_NE(0u, hugestr.Hstrrchr(Arg(text), 't'));
  EXPECT_NE(0, hugestr.Hstrpbrkn(Arg(text), Arg(",:")));
  EXPECT_NE(0u, hugestr.Hstrpbrk(Arg(text), Arg(",:")));
}

// Not even on its first call: the tables that the searches use are made
// when the library is loaded.
TEST(HugestrAllocationFaults, NoFunctionAllocates) {
  hostkit::HostModule dll("hugestr.dll");
  // Set up after the library is loaded, so that what loading allocates is not counted.
  rig::AllocationFaults faults(dll.handle(), 1);
  CallEveryFunction(dll);
  EXPECT_EQ(0u, faults.attempts());
  EXPECT_EQ(0u, faults.live());
}

}  // namespace
}  // namespace seekutil_test
