// Takes the pictures of libseek-gui's main states for the documentation: runs
// the window over the libraries in the current folder, drives it as the
// tests do, and saves each state as it is on the screen.
//   libseek_gui_screenshots OUTPUT_FOLDER
// Each picture is a 32-bit BMP of the window, NAME.bmp.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control_ids.h"
#include "window_driver.h"

namespace {

namespace ids = seekgui;
using guitest::GuiProcess;
using guitest::WaitFor;

// The window's pixels as the screen shows them.
bool SaveWindow(HWND window, const std::filesystem::path& file) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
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

void Search(const GuiProcess& gui, const std::string& text, const std::string& glob = "") {
  gui.SetText(ids::kFindId, text);
  gui.SetText(ids::kEntryGlobId, glob);
  gui.Command(ids::kSearchId);
  gui.WaitUntilIdle();
}

HWND OpenPreview(const GuiProcess& gui, const std::string& replacement) {
  gui.SetText(ids::kReplaceTextId, replacement);
  gui.Command(ids::kPreviewId);
  WaitFor([&] { return gui.Preview() != nullptr; }, "the preview");
  HWND preview = gui.Preview();
  SetWindowPos(preview, nullptr, 60, 60, 960, 660, SWP_NOZORDER);
  return preview;
}

void Apply(const GuiProcess& gui, HWND preview) {
  gui.Command(ids::kApplyId, preview);
  WaitFor([&] { return IsWindowEnabled(GetDlgItem(preview, IDCANCEL)) && gui.Status().rfind("Replaced", 0) == 0; },
          "the import");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: libseek_gui_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path output = argv[1];
  const std::filesystem::path folder = std::filesystem::current_path();
  std::filesystem::create_directories(folder / "profile");
  GuiProcess gui(folder, folder / "profile", {"base.qxl", "orders.qxl"});
  SetWindowPos(gui.main(), nullptr, 0, 0, 1180, 780, SWP_NOZORDER);

  Search(gui, "total");
  SaveWindow(gui.main(), output / "results.bmp");

  Search(gui, "ldc_total");
  gui.Command(ids::kNextMatchCommand);
  gui.Command(ids::kNextMatchCommand);
  WaitFor([&] { return !gui.Text(gui.Control(ids::kSourceId)).empty(); }, "the source");
  SaveWindow(gui.main(), output / "source.bmp");

  HWND preview = OpenPreview(gui, "ldc_sum");
  SaveWindow(preview, output / "replace-preview.bmp");
  Apply(gui, preview);
  gui.Command(IDCANCEL, preview);
  gui.WaitUntilIdle();

  Search(gui, "end function", "f_*");
  preview = OpenPreview(gui, "end functoin");
  Apply(gui, preview);
  SaveWindow(preview, output / "compile-messages.bmp");
  gui.Command(IDCANCEL, preview);
  gui.Close();
  return 0;
}
