// Every export and callback of tavimgr.dll with its 1st, 2nd, ... allocation
// failing (the C run-time's allocator, so operator new too, and GlobalAlloc):
// each run gives the export's failure value and changes nothing, or does what
// the export does when part of its work cannot be kept (a directory entry, a
// message or a class name dropped, with the box that says so for an entry);
// no run crashes and none leaves a block behind once the DLL is unloaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/host_module.h"
#include "hostkit/message_box_capture.h"
#include "qxtavi.h"
#include "tavimgr.h"
#include "tavimgr/tests/tavimgr_dll.h"
#include "tavimgr_exports.h"
#include "testing/fixtures/fault_loop.h"
#include "testing/qxtavi_double/qxdouble_control.h"
#include "testing/rig/allocation_faults.h"

namespace {

using hostkit::Arg;
using U32 = std::uint32_t;

// Room for every name of the double's libraries.
constexpr std::size_t kNameSize = 64;

// A fresh tavimgr.dll over the double's library "app.lib" of two entries.
struct Tavimgr : exports::Tavimgr {
  Tavimgr() { BindEvery(dll); }
  tavimgr_test::FreshDouble fresh_double;
  hostkit::HostModule dll{"tavimgr.dll"};

  std::int16_t List(const char* library = "app.lib") { return ListLibraryObjects(Arg(library)); }

  // The first exception thrown in a module leaves the unwinder's tables
  // behind for the life of the process; one is thrown here, before the
  // blocks are counted, by a listing whose first allocation fails.
  void ThrowOnce() {
    rig::AllocationFaults faults(dll.handle(), 1);
    EXPECT_EQ(TAVIMGR_NO_MEMORY, List("unknown.lib"));
    EXPECT_TRUE(faults.failed());
  }

  // What the cache holds of app.lib and how many API calls that change a
  // library were made.
  std::string State() const {
    const auto count = EnumLibraryObjects(Arg("app.lib"));
    std::string state = "entries " + std::to_string(count) + ":";
    for (std::int16_t position = 1; position <= count; ++position) {
      char name[kNameSize] = "";
      GetObjectName(Arg("app.lib"), static_cast<U32>(position), Arg(name));
      state += std::string(" ") + name;
    }
    char comments[TAVIMGR_COMMENTS_SIZE] = "";
    GetLibraryComments(Arg("app.lib"), Arg(comments));
    const std::size_t changes =
        tavimgr_test::Calls("QXTAVI_ImportAndCompile").size() + tavimgr_test::Calls("QXTAVI_NewLibrary").size();
    return state + "; comments " + comments + "; library changes " + std::to_string(changes);
  }
};

void AddApp() {
  QxDouble_AddLibrary("app.lib", "Application");
  QxDouble_AddEntry("app.lib", "first", 1, "about first", 1001, 100, "one\r\n");
  QxDouble_AddEntry("app.lib", "second", 2, "about second", 1002, 200, "two\r\n");
  QxDouble_AddCompileMessage("line 1: unknown name");
  QxDouble_AddCompileMessage("line 2: unknown name");
  QxDouble_AddHierarchyName("base");
  QxDouble_AddHierarchyName("window");
}

// The host's buffers for messages or class names.
struct Texts {
  char buffers[2][TAVIMGR_CALLBACK_TEXT_LENGTH + 1] = {"untouched", "untouched"};
  char* pointers[2] = {buffers[0], buffers[1]};
};

struct Case {
  const char* name;
  bool listed_first;  // app.lib is in the cache before the call
  // The call; its result widened to 32 bits.
  std::int32_t (*call)(Tavimgr&);
  std::int32_t success;
  std::int32_t failure;
  // A run may instead succeed with part of its work dropped (entries, with
  // an "AddObject Error" box for each; messages; names).
  bool may_drop_parts;
  // The box that the export shows when it fails, if any.
  const char* failure_box_caption;
};

QXTAVI_DIRECTORY_ENTRY ThirdEntry() {
  QXTAVI_DIRECTORY_ENTRY entry = {};
  std::strcpy(entry.comments, "about third");
  entry.entry_name = "third";
  entry.entry_type = 3;
  return entry;
}

const Case kCases[] = {
    {"LoadTAVIMGR", false, [](Tavimgr& t) -> std::int32_t { return t.LoadTAVIMGR(0); }, 0, 0, false, nullptr},
    {"QXTAVIDisplayError", false, [](Tavimgr& t) -> std::int32_t { return t.QXTAVIDisplayError(static_cast<U32>(-3)); },
     0, 0, false, "QXTAVI Error Message"},
    {"QXInitAppl", false,
     [](Tavimgr& t) -> std::int32_t {
       const char* libraries[] = {"app.lib"};
       return t.QXInitAppl(Arg(libraries), 1, Arg("second"), Arg("first"));
     },
     0, TAVIMGR_NO_MEMORY, false, nullptr},
    {"QXLoadObject and QXUnloadObject", true,
     [](Tavimgr& t) -> std::int32_t {
       const U32 block = t.QXLoadObject(Arg("app.lib"), Arg("first"), 1);
       if (block == 0) return 0;
       const bool freed = t.QXUnloadObject(block) == 0;
       return freed ? 1 : -1;
     },
     1, 0, false, "System Error"},
    {"CreateLibrary", false,
     [](Tavimgr& t) -> std::int32_t { return static_cast<std::int32_t>(t.CreateLibrary(Arg("new.lib"), Arg("New"))); },
     0, TAVIMGR_NO_MEMORY, false, nullptr},
    {"QXImportObject and QXCompErrorProc", true,
     [](Tavimgr& t) -> std::int32_t {
       QxDouble_ScriptOutcome("QXTAVI_ImportAndCompile", -7, QXDOUBLE_ALL_CALLBACKS, 0);
       Texts messages;
       return t.QXImportObject(Arg("x\r\n"), Arg("app.lib"), Arg("first"), 1, Arg("edited"), Arg(messages.pointers));
     },
     -7, TAVIMGR_NO_MEMORY, true, nullptr},
    {"QXCompErrorProc with no import under way", false,
     [](Tavimgr& t) -> std::int32_t {
       QXTAVI_COMPILE_MESSAGE message = {};
       message.text = "line 1";
       return t.QXCompErrorProc(Arg(&message), 0);
     },
     0, 0, false, nullptr},
    {"GetObjectHierarchy", true,
     [](Tavimgr& t) -> std::int32_t {
       Texts names;
       return t.GetObjectHierarchy(Arg("app.lib"), Arg("first"), 1, 0, Arg(names.pointers));
     },
     0, TAVIMGR_NO_MEMORY, true, nullptr},
    {"ListLibraryObjects and QXTAVIListProc", false, [](Tavimgr& t) -> std::int32_t { return t.List(); }, 0,
     TAVIMGR_NO_MEMORY, true, "AddObject Error"},
    {"QXTAVIListProc", true,
     [](Tavimgr& t) -> std::int32_t {
       QXTAVI_DIRECTORY_ENTRY entry = ThirdEntry();
       return t.QXTAVIListProc(Arg(&entry), Arg("app.lib"));
     },
     0, 0, true, "AddObject Error"},
    {"AddObject", true,
     [](Tavimgr& t) -> std::int32_t {
       QXTAVI_DIRECTORY_ENTRY entry = ThirdEntry();
       return t.AddObject(Arg("app.lib"), Arg(&entry));
     },
     0, TAVIMGR_NO_MEMORY, false, nullptr},
    {"GetLibraryComments", true,
     [](Tavimgr& t) -> std::int32_t {
       char comments[TAVIMGR_COMMENTS_SIZE];
       return t.GetLibraryComments(Arg("app.lib"), Arg(comments));
     },
     0, TAVIMGR_NO_MEMORY, false, nullptr},
    {"GetObjectIndex", true, [](Tavimgr& t) -> std::int32_t { return t.GetObjectIndex(Arg("app.lib"), Arg("SECOND")); },
     2, TAVIMGR_NO_MEMORY, false, nullptr},
    {"GetObjectName", true,
     [](Tavimgr& t) -> std::int32_t {
       char name[kNameSize];
       return t.GetObjectName(Arg("app.lib"), 2, Arg(name));
     },
     0, TAVIMGR_NO_MEMORY, false, nullptr},
    {"EnumLibraryObjects", true, [](Tavimgr& t) -> std::int32_t { return t.EnumLibraryObjects(Arg("App.Lib")); }, 2,
     TAVIMGR_NO_MEMORY, false, nullptr},
    {"GetObjectInfoFromIndex", true,
     [](Tavimgr& t) -> std::int32_t {
       char name[kNameSize], comments[TAVIMGR_COMMENTS_SIZE];
       std::int16_t type = 0;
       std::int32_t size = 0;
       return t.GetObjectInfoFromIndex(Arg("app.lib"), 1, Arg(name), Arg(&type), Arg(comments), Arg(&size));
     },
     0, TAVIMGR_NO_MEMORY, false, nullptr},
    {"GetObjectInfoFromName", true,
     [](Tavimgr& t) -> std::int32_t {
       char comments[TAVIMGR_COMMENTS_SIZE];
       std::int16_t position = 0, type = 0;
       std::int32_t size = 0;
       return t.GetObjectInfoFromName(Arg("app.lib"), Arg("second"), Arg(&position), Arg(&type), Arg(comments),
                                      Arg(&size));
     },
     0, TAVIMGR_NO_MEMORY, false, nullptr},
    {"ClearLibrary", true, [](Tavimgr& t) -> std::int32_t { return t.ClearLibrary(Arg("app.lib"), 0); }, 0,
     TAVIMGR_NO_MEMORY, false, nullptr},
};

TEST(TavimgrAllocationFaults, EveryExportFailsCleanlyAtEachAllocation) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // What a run in which nothing fails leaves.
    std::string succeeded;
    const auto run = [&](unsigned fail_at) {
      Tavimgr t;
      t.ThrowOnce();
      AddApp();
      if (c.listed_first) {
        EXPECT_EQ(0, t.List());
      }
      const std::string before = t.State();
      hostkit::MessageBoxCapture boxes;
      rig::AllocationFaults faults(t.dll.handle(), fail_at);
      const std::int32_t result = c.call(t);
      const bool failed = faults.failed();
      const std::string after = t.State();
      const bool boxed = !boxes.boxes().empty();
      if (!failed) {
        EXPECT_EQ(c.success, result);
        if (fail_at == 0) succeeded = after;
        EXPECT_EQ(succeeded, after);
      } else if (result == c.failure && after == before) {
        // Failed and changed nothing.
      } else if (result == c.success && after == succeeded && !boxed) {
        // The failure was made good, as an index that catches up later.
      } else {
        EXPECT_TRUE(c.may_drop_parts) << "result " << result << ", " << after << " with an allocation failed";
        EXPECT_EQ(c.success, result);
      }
      for (const auto& box : boxes.boxes()) {
        EXPECT_STREQ(c.failure_box_caption ? c.failure_box_caption : "(none)", box.caption.c_str()) << box.text;
      }
      faults.KeepPatchedThroughUnload();
      t.dll.Unload();
      EXPECT_EQ(0u, faults.live()) << "blocks left once the DLL was unloaded";
      return failed;
    };
    run(0);
    const unsigned failing_runs = fixtures::RunFailingEachAllocation(run);
    RecordProperty(c.name, static_cast<int>(failing_runs));
  }
}

// The loop sees the allocations it claims to fail: each export that keeps or
// collects texts allocates, so some of its runs failed.
TEST(TavimgrAllocationFaults, TheLoopReachesTheAllocationsOfTheCacheAndTheCollectors) {
  for (const char* name : {"ListLibraryObjects and QXTAVIListProc", "QXImportObject and QXCompErrorProc",
                           "GetObjectHierarchy", "AddObject", "QXLoadObject and QXUnloadObject"}) {
    const Case* c = nullptr;
    for (const Case& candidate : kCases) {
      if (std::string(candidate.name) == name) c = &candidate;
    }
    ASSERT_NE(nullptr, c) << name;
    Tavimgr t;
    AddApp();
    if (c->listed_first) {
      EXPECT_EQ(0, t.List());
    }
    hostkit::MessageBoxCapture boxes;
    rig::AllocationFaults faults(t.dll.handle(), 1);
    c->call(t);
    EXPECT_TRUE(faults.failed()) << name;
  }
}

}  // namespace
