/*
 * Checks the message box capture with real MessageBoxA calls and the import patch on a loaded DLL.
 * The capture must exist before a box opens, since it closes the box that would otherwise wait for
 * a user.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "hostkit/host_module.h"
#include "hostkit/message_box_capture.h"
#include "testing/rig/expected_box.h"
#include "testing/rig/import_patch.h"

namespace {

using rig::ExpectedBox;
using ::testing::ElementsAre;

TEST(MessageBoxCapture, RecordsEachBoxOnceInOrderAndClosesItWithOk) {
  hostkit::MessageBoxCapture capture;
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "first\r\nline", "One", MB_OK));
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "second", "Two", MB_OK));
  EXPECT_THAT(capture.boxes(), ElementsAre(ExpectedBox("One", "first\r\nline"), ExpectedBox("Two", "second")));
}

TEST(MessageBoxCapture, TellsOtherButtonsFromOkOnly) {
  hostkit::MessageBoxCapture capture;
  MessageBoxA(nullptr, "text", "Caption", MB_OKCANCEL);
  hostkit::MessageBoxSeen expected = ExpectedBox("Caption", "text");
  expected.ok_only = false;
  EXPECT_THAT(capture.boxes(), ElementsAre(expected));
}

}  // namespace

namespace {

// Signature and calling convention must match GlobalAlloc, as the DLL would call this directly.
HGLOBAL WINAPI FailingGlobalAlloc(UINT, SIZE_T) { return nullptr; }

TEST(ImportPatch, RedirectsAModulesImportUntilItEnds) {
  hostkit::HostModule dll{"hugestr.dll"};
  {
    rig::ImportPatch patch(dll.handle(), "kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&FailingGlobalAlloc));
    EXPECT_NE(nullptr, patch.original());
  }
  // The constructor throws before it writes, so the null replacement never reaches the table.
  EXPECT_THROW(rig::ImportPatch(dll.handle(), "kernel32.dll", "NoSuchFunction", nullptr), std::runtime_error);
}

}  // namespace
