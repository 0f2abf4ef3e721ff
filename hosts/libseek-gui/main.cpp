// libseek-gui: searches and edits object libraries in a window, through
// tavimgr.dll and seekutil.dll, as the libraries' host does.
//   libseek-gui [LIBRARY | FOLDER]...
// The libraries named are added to those it remembers.
// The other Windows headers need windows.h first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <string>
#include <vector>

#include "hosts/libseek-gui/main_window.h"

namespace {

std::string WideToAnsi(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, -1, &ansi[0], size, nullptr, nullptr);
  ansi.resize(ansi.size() - 1);
  return ansi;
}

std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; words != nullptr && i < count; ++i) arguments.push_back(WideToAnsi(words[i]));
  LocalFree(words);
  return arguments;
}

// %APPDATA%\libseek\libseek-gui.ini: the variable first, so that a user (or
// a test) can point it elsewhere, then the profile's folder.
std::string SettingsPath() {
  char folder[MAX_PATH] = "";
  const DWORD length = GetEnvironmentVariableA("APPDATA", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) folder[0] = '\0';
  }
  return std::string(folder) + "\\libseek\\libseek-gui.ini";
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  // The folder chooser is a shell dialog and needs COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (!libseek_gui::MainWindow::RegisterClasses(instance)) return 1;
  libseek_gui::MainWindow window(instance, SettingsPath(), Arguments());
  if (!window.Create(show_command)) return 1;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (window.PreTranslate(&message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return static_cast<int>(message.wParam);
}
