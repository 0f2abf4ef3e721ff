// libseek-desktop: keeps the Wine prefix's desktop running for the libseek
// processes that tools/libseek starts. Wine starts the desktop process from
// the first program that makes a window (a message box), and that process
// inherits the program's Unix standard error: a failing libseek run into a
// pipe kept the pipe open for as long as any other program of the prefix
// ran. Started with its standard streams on /dev/null, this program makes
// the desktop first and holds it, so no libseek ever starts it.
//   libseek-desktop READY_FILE   (creates READY_FILE once the desktop is there)
#include <windows.h>

int main(int argc, char** argv) {
  // One keeper per prefix is enough; a second one leaves at once.
  CreateMutexA(nullptr, TRUE, "libseek-desktop-keeper");
  if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  // Any window needs the desktop; this one is never shown.
  if (CreateWindowExA(0, "STATIC", "libseek-desktop", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr) == nullptr) {
    return 1;
  }
  if (argc > 1) {
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  }
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
