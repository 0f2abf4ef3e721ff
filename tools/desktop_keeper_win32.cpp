// libseek-desktop: keeps the Wine prefix's desktop running for the libseek
// processes that tools/libseek starts. Wine starts the desktop process from
// the first program that makes a window (a message box), and that process
// inherits the program's Unix standard error: a failing libseek run into a
// pipe kept the pipe open for as long as any other program of the prefix
// ran. Started with its standard streams on /dev/null, this program makes
// the desktop first and holds it, so no libseek starts it; it leaves once
// the prefix runs nothing but its own services, as the desktop itself would.
//   libseek-desktop READY_FILE   (creates READY_FILE once the desktop is there)
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <cwchar>
#include <initializer_list>

namespace {

// How often the keeper looks for other programs, and how many looks in a
// row must find none before it leaves.
constexpr DWORD kLookIntervalMs = 500;
constexpr int kIdleLooksToLeave = 4;

// The prefix's own processes, which run whether or not anything uses it.
bool IsPrefixService(const wchar_t* name) {
  for (const wchar_t* service : {L"services.exe", L"winedevice.exe", L"plugplay.exe", L"svchost.exe", L"rpcss.exe",
                                 L"explorer.exe", L"conhost.exe", L"wineboot.exe", L"start.exe"}) {
    if (_wcsicmp(name, service) == 0) return true;
  }
  return false;
}

bool OthersRun() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return true;
  PROCESSENTRY32W process = {};
  process.dwSize = sizeof process;
  bool others = false;
  for (BOOL more = Process32FirstW(snapshot, &process); more && !others; more = Process32NextW(snapshot, &process)) {
    others = process.th32ProcessID != GetCurrentProcessId() && !IsPrefixService(process.szExeFile);
  }
  CloseHandle(snapshot);
  return others;
}

}  // namespace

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
  for (int idle_looks = 0; idle_looks < kIdleLooksToLeave;) {
    Sleep(kLookIntervalMs);
    idle_looks = OthersRun() ? 0 : idle_looks + 1;
  }
  return 0;
}
