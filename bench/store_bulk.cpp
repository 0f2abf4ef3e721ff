// The library store (qxtavi.dll) in bulk, for bench/store-bench.sh:
//   store_bulk build LIBRARY FOLDER      a new library of every entry that FOLDER's CONTENTS lists (as
//                                         bench/generate-sources.py writes it), one import each
//   store_bulk import LIBRARY FILE N     N more imports of FILE's source under new names
//   store_bulk candidates LIBRARY TEXT   the index's candidates for TEXT
//   store_bulk read LIBRARY [TEXT]       every entry and its source in one read (narrowed by TEXT)
//   store_bulk rewrite LIBRARY ENTRY FILE N  N imports of FILE's source over ENTRY, each changed (so each
//                                         keeps the version it replaces)
// Each prints its figures on one line: the seconds it took and what it did.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "hostkit/host_module.h"
#include "qxtavi.h"
#include "qxtavi_ordinals.h"

namespace {

// The folder keeps its final backslash, so a relative path can be added directly:
// C:\bench\store_bulk.exe gives C:\bench\. Without any separator find_last_of returns npos, npos +
// 1 is 0, and the result is empty.
std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// The members' order is the order in which they are set up: the module first, then the pointers
// looked up in it, and last the session, which already calls one of them. Moving a member up past
// what it needs would use it before it is set.
struct Api {
  hostkit::HostModule dll{OwnFolder() + "store\\qxtavi.dll"};
  // F is a function type taken from the header, so the pointer gets the declared parameters and
  // calling convention. The ordinal must belong to the same function, because the cast accepts any
  // address.
  template <typename F>
  F* At(unsigned ordinal) {
    return reinterpret_cast<F*>(dll.Address(ordinal));
  }
  decltype(&QXTAVI_OpenSession) OpenSession = At<decltype(QXTAVI_OpenSession)>(QXTAVI_ORDINAL_QXTAVI_OpenSession);
  decltype(&QXTAVI_GetErrorText) GetErrorText = At<decltype(QXTAVI_GetErrorText)>(QXTAVI_ORDINAL_QXTAVI_GetErrorText);
  decltype(&QXTAVI_NewLibrary) NewLibrary = At<decltype(QXTAVI_NewLibrary)>(QXTAVI_ORDINAL_QXTAVI_NewLibrary);
  decltype(&QXTAVI_ImportAndCompile) Import =
      At<decltype(QXTAVI_ImportAndCompile)>(QXTAVI_ORDINAL_QXTAVI_ImportAndCompile);
  decltype(&QXTAVI_ReadEntries) ReadEntries = At<decltype(QXTAVI_ReadEntries)>(QXTAVI_ORDINAL_QXTAVI_ReadEntries);
  decltype(&QXTAVI_FindCandidateEntries) Candidates =
      At<decltype(QXTAVI_FindCandidateEntries)>(QXTAVI_ORDINAL_QXTAVI_FindCandidateEntries);
  QXTAVI_SESSION session = OpenSession();

  // Status 0 is success. The error text is asked for at once, from the same session that made the
  // failing call, before another call is made on it. It starts out empty, so there is something to
  // print even if nothing gets written.
  bool Check(std::int32_t status, const std::string& what) {
    if (status == 0) return true;
    char text[QXTAVI_ERROR_TEXT_SIZE] = "";
    GetErrorText(session, text, sizeof text);
    std::fprintf(stderr, "store_bulk: %s: status %d: %s\n", what.c_str(), status, text);
    return false;
  }
  // The source's length goes along with its pointer, and a failure is printed with the entry's
  // name. Callers stop at the first false.
  bool ImportSource(const std::string& library, const std::string& name, std::int32_t type, const std::string& source) {
    return Check(Import(session, library.c_str(), name.c_str(), type, "", source.c_str(),
                        static_cast<int32_t>(source.size()), nullptr, nullptr),
                 "import of " + name);
  }
};

// Binary mode keeps the line ends as they are in the file; text mode on Windows would turn each CR
// LF into LF. A file that cannot be opened gives an empty string, not an error.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The comparison is by exact case: main.win is a window, main.WIN falls through to the last line.
// A name without a dot is compared as a whole.
std::int32_t TypeOfFile(const std::string& file) {
  const std::string extension = file.substr(file.find_last_of('.') + 1);
  if (extension == "grd") return QXTAVI_TYPE_GRIDFORM;
  if (extension == "win") return QXTAVI_TYPE_WINDOW;
  if (extension == "mnu") return QXTAVI_TYPE_MENU;
  if (extension == "fn") return QXTAVI_TYPE_FUNCTION;
  if (extension == "uo") return QXTAVI_TYPE_USEROBJECT;
  return QXTAVI_TYPE_OTHER;
}

// The files of the folder by entry name (the name before the extension),
// read at once: looking each one up would read the folder once per entry.
std::map<std::string, std::string> EntryFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
  // With nothing found the map is empty, and Build then stops at the first entry listed.
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    const std::string name = found.cFileName;
    const std::size_t dot = name.find_last_of('.');
    // The entry's name ends at the last dot, so w_main.win is filed under w_main. Names without a
    // dot, such as CONTENTS, are left out. Of two files that differ only in extension, the one
    // found later replaces the other.
    if (dot != std::string::npos && dot > 0) files[name.substr(0, dot)] = folder + "\\" + name;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Only the imports are added up; reading each file happens before its clock starts. A missing file
// or a failed import ends the build with 1, and the entries imported up to then stay in the
// library.
int Build(const std::string& library, const std::string& folder) {
  Api api;
  if (!api.Check(api.NewLibrary(api.session, library.c_str(), "benchmark"), "new library")) return 1;
  std::istringstream contents(FileText(folder + "\\CONTENTS"));
  const std::map<std::string, std::string> files = EntryFiles(folder);
  std::string line;
  int entries = 0;
  double importing = 0;
  while (std::getline(contents, line)) {
    // The name is what stands before the first tab, or the whole line if there is none. Empty
    // lines and the line of the library itself are no entries.
    const std::string name = line.substr(0, line.find('\t'));
    if (name == "library" || name.empty()) continue;
    const auto found = files.find(name);
    if (found == files.end()) {
      std::fprintf(stderr, "store_bulk: no file for %s\n", name.c_str());
      return 1;
    }
    const std::string& file = found->second;
    const std::string source = FileText(file);
    const auto start = std::chrono::steady_clock::now();
    if (!api.ImportSource(library, name, TypeOfFile(file), source)) return 1;
    importing += Since(start);
    ++entries;
  }
  std::printf("built %d entries in %.2f s (%.3f ms per import)\n", entries, importing, importing * 1e3 / entries);
  return 0;
}

// The file is read once, before the clock starts. Numbering begins at 0 on each run, so a second
// run on the same library uses the same names again.
int ImportMore(const std::string& library, const std::string& file, int count) {
  Api api;
  const std::string source = FileText(file);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (!api.ImportSource(library, "bench_extra_" + std::to_string(i), TypeOfFile(file), source)) return 1;
  }
  const double seconds = Since(start);
  std::printf("%d imports in %.3f s (%.3f ms per import)\n", count, seconds, seconds * 1e3 / count);
  return 0;
}

int Rewrite(const std::string& library, const std::string& entry, const std::string& file, int count) {
  Api api;
  const std::string source = FileText(file);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    // The number is added to the original source and not to the previous version, so each import
    // differs from the one before while the size stays nearly the same.
    if (!api.ImportSource(library, entry, TypeOfFile(file), source + "// " + std::to_string(i) + "\r\n")) return 1;
  }
  const double seconds = Since(start);
  std::printf("%d imports over %s in %.3f s (%.3f ms per import)\n", count, entry.c_str(), seconds,
              seconds * 1e3 / count);
  return 0;
}

// The user_data is the address of the int in Candidates; the name is not looked at.
int16_t __stdcall CountCandidate(const char*, void* user_data) {
  ++*static_cast<int*>(user_data);
  return 0;
}

int Candidates(const std::string& library, const std::string& text) {
  Api api;
  int count = 0;
  const auto start = std::chrono::steady_clock::now();
  if (!api.Check(api.Candidates(api.session, library.c_str(), text.c_str(), CountCandidate, &count), "candidates")) {
    return 1;
  }
  std::printf("%d candidates for \"%s\" in %.3f s\n", count, text.c_str(), Since(start));
  return 0;
}

struct ReadCount {
  int entries = 0, passed_over = 0;
  long long bytes = 0;
};

// A passed-over entry still counts as an entry, and its bytes count only if it has a source. Two
// entries of 100 and 200 bytes and a passed-over one without source give 3 entries, 1 passed over
// and 300 bytes.
int16_t __stdcall CountEntry(const QXTAVI_ENTRY_RECORD* entry, void* user_data) {
  auto* count = static_cast<ReadCount*>(user_data);
  ++count->entries;
  if (entry->entry_flags & QXTAVI_ENTRY_PASSED_OVER) ++count->passed_over;
  if (entry->source != nullptr) count->bytes += entry->source_size;
  return 0;
}

// Every entry with its source in one read (narrowed by TEXT when given).
int Read(const std::string& library, const char* text) {
  Api api;
  // All fields start at zero, so those not set below are zero or null. The text belongs to the
  // caller and must last until the read returns, as the command-line argument does.
  QXTAVI_READ_REQUEST request = {};
  request.request_size = sizeof request;
  request.candidate_text = text;
  ReadCount count;
  const auto start = std::chrono::steady_clock::now();
  if (!api.Check(api.ReadEntries(api.session, library.c_str(), &request, CountEntry, &count), "read")) return 1;
  std::printf("read %d entries (%d passed over), %lld bytes of source, in %.3f s\n", count.entries, count.passed_over,
              count.bytes, Since(start));
  return 0;
}

}  // namespace

// Each command needs its exact number of arguments; any other number falls through to the usage
// line and exit code 2. A failure in the store gives 1, so a script can tell the two apart.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 4 && command == "build") return Build(argv[2], argv[3]);
  if (argc == 5 && command == "import") return ImportMore(argv[2], argv[3], std::atoi(argv[4]));
  if (argc == 4 && command == "candidates") return Candidates(argv[2], argv[3]);
  if ((argc == 3 || argc == 4) && command == "read") return Read(argv[2], argc == 4 ? argv[3] : nullptr);
  if (argc == 6 && command == "rewrite") return Rewrite(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  std::fprintf(stderr, "usage: store_bulk build|import|candidates|rewrite|read LIBRARY ...\n");
  return 2;
}
