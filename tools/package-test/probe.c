/* What the package test asks of Windows itself, run under Wine beside the
   unpacked package:
     probe version FILE          prints FILE's version resource, one
                                 "Name=value" a line (GetFileVersionInfo)
     probe close-window CLASS SECONDS
                                 waits for a top-level window of CLASS, asks
                                 it to close, and waits for it to go */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static int PrintVersion(const char* file) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(file, &ignored);
  if (size == 0) {
    fprintf(stderr, "probe: %s has no version resource (error %lu)\n", file, GetLastError());
    return 1;
  }
  void* info = HeapAlloc(GetProcessHeap(), 0, size);
  if (info == NULL || !GetFileVersionInfoA(file, 0, size, info)) {
    fprintf(stderr, "probe: cannot read the version resource of %s\n", file);
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  if (!VerQueryValueA(info, "\\", (void**)&fixed, &length) || length < sizeof *fixed) {
    fprintf(stderr, "probe: %s has no fixed version\n", file);
    return 1;
  }
  printf("Fixed.FileVersion=%u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwFileVersionMS), (unsigned)LOWORD(fixed->dwFileVersionMS),
         (unsigned)HIWORD(fixed->dwFileVersionLS), (unsigned)LOWORD(fixed->dwFileVersionLS));
  printf("Fixed.ProductVersion=%u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwProductVersionMS),
         (unsigned)LOWORD(fixed->dwProductVersionMS), (unsigned)HIWORD(fixed->dwProductVersionLS), (unsigned)LOWORD(fixed->dwProductVersionLS));
  printf("Fixed.FileType=%s\n", fixed->dwFileType == VFT_APP ? "app" : fixed->dwFileType == VFT_DLL ? "dll" : "other");

  struct {
    WORD language;
    WORD code_page;
  }* translation = NULL;
  if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void**)&translation, &length) || length < 4) {
    fprintf(stderr, "probe: %s has no translation\n", file);
    return 1;
  }
  static const char* const kNames[] = {"CompanyName",      "FileDescription", "FileVersion", "InternalName",
                                       "LegalCopyright",   "OriginalFilename", "ProductName", "ProductVersion"};
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    char path[128];
    snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language, translation->code_page,
             kNames[i]);
    char* value = NULL;
    if (!VerQueryValueA(info, path, (void**)&value, &length)) value = "";
    printf("%s=%s\n", kNames[i], value);
  }
  return 0;
}

static int CloseWindowOfClass(const char* window_class, int seconds) {
  HWND window = NULL;
  for (int waited = 0; window == NULL && waited < seconds * 10; ++waited) {
    window = FindWindowA(window_class, NULL);
    if (window == NULL) Sleep(100);
  }
  if (window == NULL) {
    fprintf(stderr, "probe: no window of class %s came up in %d seconds\n", window_class, seconds);
    return 1;
  }
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  PostMessageA(window, WM_CLOSE, 0, 0);
  if (process == NULL || WaitForSingleObject(process, (DWORD)seconds * 1000) != WAIT_OBJECT_0) {
    fprintf(stderr, "probe: the window of class %s did not close\n", window_class);
    return 1;
  }
  printf("closed the window of class %s\n", window_class);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "version") == 0) return PrintVersion(argv[2]);
  if (argc == 4 && strcmp(argv[1], "close-window") == 0) return CloseWindowOfClass(argv[2], atoi(argv[3]));
  fprintf(stderr, "usage: probe version FILE | probe close-window CLASS SECONDS\n");
  return 2;
}
