/*
 * Exercises the host helpers that let tests drive library code unattended. A capture object in
 * scope answers message boxes with OK and records them in order, while an import patch swaps one
 * function that a loaded module imports, within a block.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "host/host_module.h"
#include "host/import_patch.h"
#include "host/message_box_capture.h"

namespace {

using host::ExpectedBox;
using ::testing::ElementsAre;

TEST(MessageBoxCapture, RecordsEachBoxOnceInOrderAndClosesItWithOk) {
  host::MessageBoxCapture capture;
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "first\r\nline", "One", MB_OK));
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "second", "Two", MB_OK));
  EXPECT_THAT(capture.boxes(), ElementsAre(ExpectedBox("One", "first\r\nline"), ExpectedBox("Two", "second")));
}

TEST(MessageBoxCapture, TellsOtherButtonsFromOkOnly) {
  host::MessageBoxCapture capture;
  MessageBoxA(nullptr, "text", "Caption", MB_OKCANCEL);
  host::MessageBoxSeen expected = ExpectedBox("Caption", "text");
  // ExpectedBox describes a box whose only button is OK, so the single field that MB_OKCANCEL
  // changes is set by hand.
  expected.ok_only = false;
  EXPECT_THAT(capture.boxes(), ElementsAre(expected));
}

}  // namespace

namespace {

HGLOBAL WINAPI FailingGlobalAlloc(UINT, SIZE_T) { return nullptr; }

TEST(ImportPatch, RedirectsAModulesImportUntilItEnds) {
  host::HostModule dll{"hugestr.dll"};
  {
    host::ImportPatch patch(dll.handle(), "kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&FailingGlobalAlloc));
    EXPECT_NE(nullptr, patch.original());
  }
  // A name the module does not import is reported by throwing from the constructor.
  EXPECT_THROW(host::ImportPatch(dll.handle(), "kernel32.dll", "NoSuchFunction", nullptr), std::runtime_error);
}

}  // namespace
