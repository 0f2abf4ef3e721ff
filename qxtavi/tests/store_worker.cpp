// One process of qxtavi/tests/store-processes.sh: a writer, a reader or a
// holder of a library, driving our qxtavi.dll as a host does (or SQLite
// directly, to hold a library), and printing what it saw.
//   store_worker create LIBRARY                        a new library
//   store_worker import LIBRARY PREFIX COUNT [BYTES]   imports PREFIX_0 ...; prints the longest import
//   store_worker read LIBRARY SECONDS                  lists and exports every entry, again and again
//   store_worker check LIBRARY PREFIX COUNT            how many of PREFIX_0 ... are there, whole
//   store_worker try LIBRARY ENTRY                     one import: its status and text, and whether
//                                                      the file's bytes stayed as they were
//   store_worker fill LIBRARY BYTES                    imports until an import fails, as try does
//   store_worker hold LIBRARY MILLISECONDS             holds the library for writing that long
//   store_worker flip LIBRARY ENTRY SECONDS            imports the entry as two sources of different
//                                                      sizes in turn, as fast as it can; prints how often
#include <sqlite3.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostkit/host_module.h"
#include "qxtavi.h"
#include "qxtavi_ordinals.h"

namespace {

std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  // Keeps the last separator, so that a name can be appended directly. Without one, npos + 1 wraps
  // to 0 and the folder is empty.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Members are initialised in the order they are declared, so the module must stay first, the entry
// points after it, and the session last, because opening it calls through OpenSession.
struct Api {
  hostkit::HostModule dll{OwnFolder() + "store\\qxtavi.dll"};
  template <typename F>
  F* At(unsigned ordinal) {
    return reinterpret_cast<F*>(dll.Address(ordinal));
  }
  decltype(&QXTAVI_OpenSession) OpenSession = At<decltype(QXTAVI_OpenSession)>(QXTAVI_ORDINAL_QXTAVI_OpenSession);
  decltype(&QXTAVI_GetErrorText) GetErrorText = At<decltype(QXTAVI_GetErrorText)>(QXTAVI_ORDINAL_QXTAVI_GetErrorText);
  decltype(&QXTAVI_LibraryDirectory) Directory =
      At<decltype(QXTAVI_LibraryDirectory)>(QXTAVI_ORDINAL_QXTAVI_LibraryDirectory);
  decltype(&QXTAVI_LibraryEntryExport) Export =
      At<decltype(QXTAVI_LibraryEntryExport)>(QXTAVI_ORDINAL_QXTAVI_LibraryEntryExport);
  decltype(&QXTAVI_NewLibrary) NewLibrary = At<decltype(QXTAVI_NewLibrary)>(QXTAVI_ORDINAL_QXTAVI_NewLibrary);
  decltype(&QXTAVI_ImportAndCompile) Import =
      At<decltype(QXTAVI_ImportAndCompile)>(QXTAVI_ORDINAL_QXTAVI_ImportAndCompile);
  QXTAVI_SESSION session = OpenSession();

  std::string ErrorText() {
    // Starts empty, so that the result is an empty string if the call writes nothing.
    char text[QXTAVI_ERROR_TEXT_SIZE] = "";
    GetErrorText(session, text, sizeof text);
    return text;
  }
};

// A source that says whose it is, so that a reader can tell a whole one.
std::string SourceOf(const std::string& name, std::size_t bytes) {
  // The size is checked before each filler line, so the result is at least `bytes` long. For w_0
  // and 200 the head is 29 bytes and four fillers of 46 make 213; the closing line brings it to
  // 223.
  std::string source = "global type " + name + " from window\r\n";
  while (source.size() < bytes) source += "// filler of " + name + ", every line the same length\r\n";
  return source + "end type\r\n";
}

// Checks the two ends only: the head must name this entry and the last 10 bytes must be the
// closing line, so a source cut short fails. The filler between is not compared. The size test
// keeps the subtraction from wrapping on short input.
bool IsWholeSourceOf(const std::string& name, const std::string& source) {
  const std::string head = "global type " + name + " from window\r\n";
  return source.compare(0, head.size(), head) == 0 && source.size() >= 10 &&
         source.compare(source.size() - 10, 10, "end type\r\n") == 0;
}

std::string FileBytes(const std::string& path) {
  // Shares reading, writing and deleting, so that the open works while another process has the
  // library open for writing, and does not keep others from opening it meanwhile.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

std::int16_t ImportOne(Api& api, const std::string& library, const std::string& name, std::size_t bytes) {
  const std::string source = SourceOf(name, bytes);
  return api.Import(api.session, library.c_str(), name.c_str(), QXTAVI_TYPE_WINDOW, "", source.c_str(),
                    static_cast<int32_t>(source.size()), nullptr, nullptr);
}

struct Listed {
  std::vector<std::string> names;
  std::vector<std::int32_t> sizes;
};
// The name is copied into the list, so nothing refers to the entry once the callback returns. A
// name and its size share an index.
int16_t __stdcall OnEntry(const QXTAVI_DIRECTORY_ENTRY* entry, void* user_data) {
  auto* listed = static_cast<Listed*>(user_data);
  listed->names.emplace_back(entry->entry_name);
  listed->sizes.push_back(entry->entry_size);
  return 0;
}

int Import(const std::string& library, const std::string& prefix, int count, std::size_t bytes) {
  Api api;
  int failed = 0;
  double longest = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + "_" + std::to_string(i);
    const auto started = std::chrono::steady_clock::now();
    const std::int16_t status = ImportOne(api, library, name, bytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Failed imports count towards the longest time too, and the run goes on with the next name
    // after a failure.
    if (seconds > longest) longest = seconds;
    if (status != 0) {
      ++failed;
      std::printf("import of %s: status %d: %s\n", name.c_str(), status, api.ErrorText().c_str());
    }
  }
  std::printf("imported %d failed %d longest %d ms\n", count - failed, failed, static_cast<int>(longest * 1000));
  return failed == 0 ? 0 : 1;
}

int Read(const std::string& library, int seconds) {
  Api api;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int passes = 0, failures = 0;
  std::string source;
  // The time is looked at only between passes, so a pass that has begun is finished even when it
  // runs over.
  while (std::chrono::steady_clock::now() < until) {
    Listed listed;
    char comments[QXTAVI_LIBRARY_COMMENTS_SIZE];
    std::int16_t status = api.Directory(api.session, library.c_str(), comments, sizeof comments, OnEntry, &listed);
    if (status != 0) {
      ++failures;
      std::printf("directory: status %d: %s\n", status, api.ErrorText().c_str());
      continue;
    }
    for (std::size_t i = 0; i < listed.names.size(); ++i) {
      // One byte more than the listed size leaves room for a terminator, which the resize below
      // cuts off before the ends are compared. An entry listed with 169 bytes gets a buffer of
      // 170.
      source.assign(static_cast<std::size_t>(listed.sizes[i]) + 1, '\0');
      status = api.Export(api.session, library.c_str(), listed.names[i].c_str(), QXTAVI_TYPE_WINDOW, &source[0],
                          static_cast<int32_t>(source.size()));
      source.resize(static_cast<std::size_t>(listed.sizes[i]));
      if (status != 0 || !IsWholeSourceOf(listed.names[i], source)) {
        ++failures;
        std::printf("export of %s: status %d: %s\n", listed.names[i].c_str(), status, api.ErrorText().c_str());
      }
    }
    ++passes;
  }
  std::printf("read %d passes failures %d\n", passes, failures);
  // With 0 seconds no pass is made, and that counts as a failure. An empty library succeeds, with
  // nothing to export.
  return failures == 0 && passes > 0 ? 0 : 1;
}

int Check(const std::string& library, const std::string& prefix, int count) {
  Api api;
  int whole = 0;
  Listed listed;
  char comments[QXTAVI_LIBRARY_COMMENTS_SIZE];
  const std::int16_t status = api.Directory(api.session, library.c_str(), comments, sizeof comments, OnEntry, &listed);
  if (status != 0) {
    std::printf("directory: status %d: %s\n", status, api.ErrorText().c_str());
    return 1;
  }
  std::string source;
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + "_" + std::to_string(i);
    // 4 MiB of zeros, filled afresh for each name so that nothing of the last export is left.
    // c_str() below ends the source at its first zero byte; otherwise the zeros after it would
    // hide the closing line from IsWholeSourceOf.
    source.assign(4 << 20, '\0');
    if (api.Export(api.session, library.c_str(), name.c_str(), QXTAVI_TYPE_WINDOW, &source[0],
                   static_cast<int32_t>(source.size())) == 0 &&
        IsWholeSourceOf(name, source.c_str())) {
      ++whole;
    }
  }
  // Entries that are absent or not whole lower the first number but not the exit status, so the
  // caller must read the output. The second number counts every entry listed, whatever its prefix.
  std::printf("whole %d listed %d\n", whole, static_cast<int>(listed.names.size()));
  return 0;
}

// Compares the whole file before and after the import, so even a change that keeps its size shows.
// If the file cannot be opened either time, both reads give the same marker and it is reported as
// unchanged.
void Try(Api& api, const std::string& library, const std::string& entry, std::size_t bytes) {
  const std::string before = FileBytes(library);
  const std::int16_t status = ImportOne(api, library, entry, bytes);
  std::printf("status %d text %s bytes %s\n", status, api.ErrorText().c_str(),
              FileBytes(library) == before ? "unchanged" : "changed");
}

int Fill(const std::string& library, std::size_t bytes) {
  Api api;
  for (int i = 0;; ++i) {
    const std::string name = "fill_" + std::to_string(i);
    // Read again before each import, because the successful ones before it may have changed the
    // file; the comparison is about the failing import alone.
    const std::string before = FileBytes(library);
    const std::int16_t status = ImportOne(api, library, name, bytes);
    if (status != 0) {
      // Names count from 0, so i is the number that succeeded: if fill_3 is the first to fail,
      // this prints 3.
      std::printf("imported %d then status %d text %s bytes %s\n", i, status, api.ErrorText().c_str(),
                  FileBytes(library) == before ? "unchanged" : "changed");
      return 0;
    }
  }
}

int Hold(const std::string& library, int milliseconds) {
  sqlite3* db = nullptr;
  // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take none until a statement
  // needed it.
  if (sqlite3_open(library.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::printf("cannot hold %s\n", library.c_str());
    return 1;
  }
  std::printf("held\n");
  // Output to a pipe or file is buffered, so without the flush a process waiting for this line
  // would see it only after the lock is gone.
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(milliseconds));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return 0;
}

}  // namespace

// The two sources that `flip` stores in turn, of 169 and 152 bytes.
std::string FlipSource(int which) {
  const std::string header = "global type u_flip from nonvisualobject\r\nend type\r\n";
  const std::size_t size = which == 0 ? 169 : 152;
  // The 5 bytes taken off are the comment's opening with its space and the line end. The header is
  // 51 bytes, so 169 leaves 113 letters and 152 leaves 96.
  return header + "// " + std::string(size - header.size() - 5, which == 0 ? 'a' : 'b') + "\r\n";
}

int Flip(const std::string& library, const std::string& entry, int seconds) {
  Api api;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int imports = 0, failures = 0;
  while (std::chrono::steady_clock::now() < end) {
    const std::string source = FlipSource(imports % 2);
    const int16_t status = api.Import(api.session, library.c_str(), entry.c_str(), QXTAVI_TYPE_USEROBJECT, "",
                                      source.c_str(), static_cast<int32_t>(source.size()), nullptr, nullptr);
    if (status != 0) ++failures;
    // Counts failed imports too, so the source changes on every round whatever the status was.
    ++imports;
  }
  std::printf("flipped %d failed %d\n", imports, failures);
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A missing argument, or one that does not start with a number, gives 0.
  const auto number = [&](std::size_t i) { return i < args.size() ? std::atoi(args[i].c_str()) : 0; };
  // A command with too few words falls through to the usage text. The exit status is 2 for that
  // and for an exception, and 1 for a command that ran and reports failure.
  try {
    if (args.size() == 2 && args[0] == "create") {
      Api api;
      const std::int32_t status = api.NewLibrary(api.session, args[1].c_str(), "");
      if (status != 0) std::printf("create: status %d: %s\n", status, api.ErrorText().c_str());
      return status == 0 ? 0 : 1;
    }
    if (args.size() >= 4 && args[0] == "import") {
      return Import(args[1], args[2], number(3), args.size() > 4 ? static_cast<std::size_t>(number(4)) : 200);
    }
    if (args.size() == 3 && args[0] == "read") return Read(args[1], number(2));
    if (args.size() == 4 && args[0] == "check") return Check(args[1], args[2], number(3));
    if (args.size() == 3 && args[0] == "try") {
      Api api;
      // The exit status is 0 even when the import fails; the printed line carries the outcome.
      Try(api, args[1], args[2], 200);
      return 0;
    }
    if (args.size() == 3 && args[0] == "fill") return Fill(args[1], static_cast<std::size_t>(number(2)));
    if (args.size() == 3 && args[0] == "hold") return Hold(args[1], number(2));
    if (args.size() == 4 && args[0] == "flip") return Flip(args[1], args[2], number(3));
  } catch (const std::exception& failure) {
    std::printf("store_worker: %s\n", failure.what());
    return 2;
  }
  std::fprintf(stderr, "usage: store_worker import|read|check|try|fill|hold LIBRARY ...\n");
  return 2;
}
