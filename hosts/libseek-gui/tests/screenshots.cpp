// Takes the pictures of libseek-gui's main states for the documentation: runs
// the window over the libraries in the current folder, drives it as the
// tests do, and saves each state as it is on the screen.
//   libseek_gui_screenshots OUTPUT_FOLDER
// Each picture is a 32-bit BMP of the window, NAME.bmp.
// Commctrl.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/libseek-gui/control_ids.h"
#include "hosts/libseek-gui/tests/window_driver.h"

namespace {

namespace ids = libseek_gui;
using libseek_gui_test::GuiProcess;
using libseek_gui_test::WaitFor;

// The window's pixels as the screen shows them.
// With `as_painted`, as the window painted itself (after a resize, say),
// else after a full repaint.
bool SaveWindow(HWND window, const std::filesystem::path& file, bool as_painted = false) {
  if (!as_painted) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  Sleep(700);  // the painting happens in the window's process
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const auto image_size = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof header + sizeof info.bmiHeader;
  header.bfSize = header.bfOffBits + image_size;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), static_cast<std::streamsize>(image_size));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  std::printf("saved %s (%dx%d)\n", file.string().c_str(), width, height);
  return static_cast<bool>(out);
}

void Search(const GuiProcess& gui, const std::string& text, const std::string& glob = "", bool regex = false) {
  gui.SetText(ids::kFindId, text);
  gui.SetText(ids::kEntryGlobId, glob);
  gui.SetCheck(ids::kRegexId, regex);
  gui.Command(ids::kSearchId);
  gui.WaitUntilIdle();
}

HWND OpenPreview(const GuiProcess& gui, const std::string& replacement, int width, int height) {
  gui.SetText(ids::kReplaceTextId, replacement);
  gui.Command(ids::kPreviewId);
  WaitFor([&] { return gui.Preview() != nullptr; }, "the preview");
  HWND preview = gui.Preview();
  SetWindowPos(preview, nullptr, width / 20, width / 20, width, height, SWP_NOZORDER);
  return preview;
}

void Apply(const GuiProcess& gui, HWND preview) {
  gui.Command(ids::kApplyId, preview);
  WaitFor([&] { return IsWindowEnabled(GetDlgItem(preview, IDCANCEL)) && gui.Status().rfind("Replaced", 0) == 0; },
          "the import");
}

}  // namespace

// Every picture at 1280x800 at 100%, and as large again at 200%: the
// window is drawn for the screen's DPI, which the prefix sets.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: libseek_gui_screenshots OUTPUT_FOLDER [NAME_SUFFIX]\n");
    return 2;
  }
  // Its own coordinates are the screen's pixels, as the window's are.
  SetProcessDPIAware();
  const std::filesystem::path output = argv[1];
  const std::string suffix = argc == 3 ? argv[2] : "";
  auto picture = [&](const char* name) { return output / (std::string(name) + suffix + ".bmp"); };
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  auto scaled = [dpi](int length) { return MulDiv(length, dpi, 96); };

  const std::filesystem::path folder = std::filesystem::current_path();
  std::filesystem::create_directories(folder / "profile");
  // A second orders.qxl in a folder of its own: the list tells the two apart.
  std::filesystem::create_directories(folder / "2024");
  std::filesystem::copy_file(folder / "orders.qxl", folder / "2024" / "orders.qxl",
                             std::filesystem::copy_options::overwrite_existing);
  GuiProcess gui(folder, folder / "profile", {"base.qxl", "orders.qxl", "2024\\orders.qxl"});
  SetWindowPos(gui.main(), nullptr, 0, 0, scaled(1280), scaled(800), SWP_NOZORDER);

  Search(gui, "ldc_total");
  Search(gui, "total");
  gui.Command(ids::kSortByFirstColumnCommand + ids::kLibraryColumn);
  // Maximised and restored, then pictured as it painted itself: every
  // control drawn again. A wide Label column cuts the lines, and the mouse
  // over one shows it whole.
  HWND results = gui.Control(ids::kResultsId);
  SendMessageA(results, LVM_SETCOLUMNWIDTH, ids::kLabelColumn, scaled(520));
  ShowWindow(gui.main(), SW_MAXIMIZE);
  Sleep(500);
  ShowWindow(gui.main(), SW_RESTORE);
  Sleep(500);
  RECT list, header;
  GetWindowRect(results, &list);
  GetWindowRect(reinterpret_cast<HWND>(SendMessageA(results, LVM_GETHEADER, 0, 0)), &header);
  SetCursorPos(list.right - scaled(160), header.bottom + scaled(24));
  Sleep(1500);
  SaveWindow(gui.main(), picture("results"), /*as_painted=*/true);
  SetCursorPos(0, 0);
  SendMessageA(results, LVM_SETCOLUMNWIDTH, ids::kLabelColumn, scaled(190));

  // The results' context menu, opened at a row from the keyboard's key.
  gui.SelectListRow(results, 2);
  PostMessageA(gui.main(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(results), static_cast<LPARAM>(-1));
  WaitFor([] { return FindWindowA("#32768", nullptr) != nullptr; }, "the context menu");
  SaveWindow(gui.main(), picture("context-menu"));
  PostMessageA(FindWindowA("#32768", nullptr), WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageA(gui.main(), WM_CANCELMODE, 0, 0);
  WaitFor([] { return FindWindowA("#32768", nullptr) == nullptr || !IsWindowVisible(FindWindowA("#32768", nullptr)); },
          "the menu to close");

  Search(gui, "ldc_total");
  gui.Command(ids::kNextMatchCommand);
  gui.Command(ids::kNextMatchCommand);
  WaitFor([&] { return IsWindowEnabled(gui.Control(ids::kEditSourceId)) != FALSE; }, "the source");
  gui.Command(ids::kEditSourceId);
  SaveWindow(gui.main(), picture("source"));

  // A bad expression: the errors list says why.
  Search(gui, "ldc_(total", "", true);
  HWND errors = nullptr;
  WaitFor([&] { return (errors = FindWindowA(ids::kErrorsWindowClass, nullptr)) != nullptr; }, "the errors list");
  SetWindowPos(errors, nullptr, scaled(40), scaled(420), scaled(900), scaled(240), SWP_NOZORDER | SWP_NOACTIVATE);
  SaveWindow(gui.main(), picture("errors"));

  Search(gui, "ldc_total");
  HWND preview = OpenPreview(gui, "ldc_sum", scaled(1000), scaled(680));
  gui.SetListCheck(GetDlgItem(preview, ids::kChangesId), 1, false);
  SaveWindow(preview, picture("replace-preview"));
  Apply(gui, preview);
  gui.Command(IDCANCEL, preview);
  gui.WaitUntilIdle();

  Search(gui, "end function", "f_*");
  preview = OpenPreview(gui, "end functoin", scaled(1000), scaled(680));
  Apply(gui, preview);
  SaveWindow(preview, picture("compile-messages"));
  gui.Command(IDCANCEL, preview);
  gui.Close();
  return 0;
}
