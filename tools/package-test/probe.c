/* What the package test asks of Windows itself, run under Wine beside the
   unpacked package:
     probe version FILE          prints FILE's version resource, one
                                 "Name=value" a line (GetFileVersionInfo)
     probe close-window CLASS SECONDS [ABOUT_COMMAND]
                                 waits for a top-level window of CLASS, asks
                                 it to close, and waits for it to go; with
                                 ABOUT_COMMAND, first opens its About box by
                                 that system command, prints the box's text
                                 and closes it */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Returns 1 as soon as the resource, its fixed part or its translation cannot be read; lines
   printed before that stay printed. */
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
  /* VerQueryValue returns pointers into info rather than copies, so fixed, translation and value
     are valid only while that block is. */
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  if (!VerQueryValueA(info, "\\", (void**)&fixed, &length) || length < sizeof *fixed) {
    fprintf(stderr, "probe: %s has no fixed version\n", file);
    return 1;
  }
  /* Each 32-bit half packs two numbers: 0x00010002 prints as 1.2. */
  printf("Fixed.FileVersion=%u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwFileVersionMS),
         (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS),
         (unsigned)LOWORD(fixed->dwFileVersionLS));
  printf("Fixed.ProductVersion=%u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwProductVersionMS),
         (unsigned)LOWORD(fixed->dwProductVersionMS), (unsigned)HIWORD(fixed->dwProductVersionLS),
         (unsigned)LOWORD(fixed->dwProductVersionLS));
  printf("Fixed.FileType=%s\n", fixed->dwFileType == VFT_APP ? "app" : fixed->dwFileType == VFT_DLL ? "dll" : "other");

  /* The value is an array of language and code page pairs, four bytes each; only the first pair is
     used. */
  struct {
    WORD language;
    WORD code_page;
  }* translation = NULL;
  if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void**)&translation, &length) || length < 4) {
    fprintf(stderr, "probe: %s has no translation\n", file);
    return 1;
  }
  static const char* const kNames[] = {"CompanyName",    "FileDescription",  "FileVersion", "InternalName",
                                       "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"};
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    char path[128];
    /* The string table is named by both numbers as four hex digits each: language 0x0409 with code
       page 0x04b0 gives 040904b0. */
    snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language, translation->code_page,
             kNames[i]);
    char* value = NULL;
    /* A missing string prints as an empty value and is no failure, so each name still gets its
       line. */
    if (!VerQueryValueA(info, path, (void**)&value, &length)) value = "";
    printf("%s=%s\n", kNames[i], value);
  }
  return 0;
}

/* Copies the first non-empty static text into the buffer passed as found, which must hold at least
   1024 bytes. Returning FALSE ends the enumeration; a static control without text, as an icon may
   be, is passed over. */
static BOOL CALLBACK FindBoxText(HWND child, LPARAM found) {
  char class_name[32] = "";
  char text[1024] = "";
  GetClassNameA(child, class_name, sizeof class_name);
  if (lstrcmpiA(class_name, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0) {
    lstrcpynA((char*)found, text, sizeof text);
    return FALSE;
  }
  return TRUE;
}

static int ShowAndCloseAbout(HWND window, unsigned command, int seconds) {
  /* Posted, not sent: a modal box runs inside the handler, so SendMessage would not return until
     the box had closed. */
  PostMessageA(window, WM_SYSCOMMAND, command, 0);
  DWORD window_thread = GetWindowThreadProcessId(window, NULL);
  HWND box = NULL;
  /* Ten looks a second: 5 seconds allow 50 looks, 100 ms apart. */
  for (int waited = 0; box == NULL && waited < seconds * 10; ++waited) {
    HWND candidate = FindWindowA("#32770", NULL);
    /* #32770 is the class of all standard dialogs, so a box counts only when the thread that owns
       the main window also owns it. */
    if (candidate != NULL && GetWindowThreadProcessId(candidate, NULL) == window_thread) box = candidate;
    if (box == NULL) Sleep(100);
  }
  if (box == NULL) {
    fprintf(stderr, "probe: system command %u showed no box in %d seconds\n", command, seconds);
    return 1;
  }
  char caption[256] = "";
  char text[1024] = "";
  GetWindowTextA(box, caption, sizeof caption);
  EnumChildWindows(box, FindBoxText, (LPARAM)text);
  printf("[%s] %s\n", caption, text);
  /* Sends the command that a click on OK would. The result then depends on the box really going,
     so one still open after the wait returns 1. */
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  for (int waited = 0; IsWindow(box) && waited < seconds * 10; ++waited) Sleep(100);
  return IsWindow(box) ? 1 : 0;
}

/* Waits for the window, optionally shows its About box, then closes it. The About step comes first
   because it needs the window open, and its failure returns before any WM_CLOSE is posted. */
static int CloseWindowOfClass(const char* window_class, int seconds, unsigned about_command) {
  HWND window = NULL;
  for (int waited = 0; window == NULL && waited < seconds * 10; ++waited) {
    window = FindWindowA(window_class, NULL);
    if (window == NULL) Sleep(100);
  }
  if (window == NULL) {
    fprintf(stderr, "probe: no window of class %s came up in %d seconds\n", window_class, seconds);
    return 1;
  }
  if (about_command != 0 && ShowAndCloseAbout(window, about_command, seconds) != 0) return 1;
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  /* The handle is opened before WM_CLOSE is posted, because afterwards the process might be gone
     and its id no longer usable. */
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  PostMessageA(window, WM_CLOSE, 0, 0);
  /* Success means that the whole process ended in time, not just that the window disappeared. */
  if (process == NULL || WaitForSingleObject(process, (DWORD)seconds * 1000) != WAIT_OBJECT_0) {
    fprintf(stderr, "probe: the window of class %s did not close\n", window_class);
    return 1;
  }
  printf("closed the window of class %s\n", window_class);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "version") == 0) return PrintVersion(argv[2]);
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "close-window") == 0) {
    /* Base 0 lets the command be given in decimal or hex, so 16 and 0x10 are the same; 0 stands
       for no About step. */
    return CloseWindowOfClass(argv[2], atoi(argv[3]), argc == 5 ? (unsigned)strtoul(argv[4], NULL, 0) : 0);
  }
  fprintf(stderr, "usage: probe version FILE | probe close-window CLASS SECONDS [ABOUT_COMMAND]\n");
  /* Status 2 marks wrong usage, apart from the 1 of a probe that failed. */
  return 2;
}
