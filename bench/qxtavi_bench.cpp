// Exporting every entry of a library through the library store (qxtavi.dll),
// as a host's search does: the directory once, then each entry's information
// and source. Two libraries, four times apart in entries: the time ratio
// shows how the whole pass scales (about 4 when each entry costs the same,
// 16 when each export reads the whole library again).
#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hostkit/host_module.h"
#include "qxtavi/core/library_file.h"
#include "qxtavi_exports.h"

namespace {

using hostkit::Arg;
using U32 = std::uint32_t;

constexpr int kSmallLibrary = 500;
// Four times kSmallLibrary; the wording of the final printed line counts on that factor.
constexpr int kLargeLibrary = 2000;
constexpr int kEventsPerEntry = 40;  // about 2 KB of source each
constexpr int kRuns = 3;
// Written as the type of each entry, and handed back by the directory for the later calls by name
// and type.
constexpr std::int16_t kWindowType = 2;

// The functions are bound in the constructor's body because dll is a member: the base part is
// built before it, and only in the body is the module there to bind from.
struct Store : exports::Qxtavi {
  Store() { BindEvery(dll); }
  hostkit::HostModule dll{"store\\qxtavi.dll"};
};

// Padding to five digits gives the names one length, as in w_00007, so entries differ little in
// size.
std::string EntryName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "w_%05d", i);
  return name;
}

// A library made through the store, then filled with SQLite directly in one
// transaction: importing thousands of entries one by one is not what this
// measures.
void WriteLibrary(Store& store, const std::string& path, int entries) {
  // Removes what an earlier run may have left behind. When there is no such file the call fails,
  // which does not matter.
  DeleteFileA(path.c_str());
  // The store makes the file and its tables first; the inserts below need them to exist.
  store.QXTAVI_NewLibrary(store.QXTAVI_OpenSession(), Arg(path.c_str()), Arg(""));
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* statements[3] = {};
  // The three statements share one numbering of parameters, so a single block of binds serves them
  // all. A number above a statement's highest, such as 5 and 6 for the first, is turned down by
  // SQLite with SQLITE_RANGE and has no effect.
  const char* sql[3] = {
      "INSERT INTO entry (id, name, type, time_stamp, comments, source_size) VALUES (?1, ?2, ?3, 0, x'', ?4)",
      "INSERT INTO entry_source (id, source) VALUES (?1, ?5)",
      "INSERT INTO entry_index (rowid, source) VALUES (?1, ?6)"};
  for (int s = 0; s < 3; ++s) sqlite3_prepare_v2(db, sql[s], -1, &statements[s], nullptr);
  for (int i = 0; i < entries; ++i) {
    const std::string name = EntryName(i);
    std::string source = "global type " + name + " from window\r\nend type\r\n";
    for (int k = 0; k < kEventsPerEntry; ++k) {
      source += "event ue_" + std::to_string(k) + ";ii_count = ii_count + " + std::to_string(k) + "\r\nend event\r\n";
    }
    // The index gets the text as IndexText gives it, while entry_source keeps the bytes as they
    // are.
    const std::string indexed = qxtavi::IndexText(source);
    for (sqlite3_stmt* statement : statements) {
      // Ids start at 1, and the same id in all three tables joins an entry to its source and its
      // index row. The strings bound below are not copied; they live until the end of this pass,
      // after the steps that read them.
      sqlite3_bind_int(statement, 1, i + 1);
      sqlite3_bind_text(statement, 2, name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(statement, 3, kWindowType);
      sqlite3_bind_int(statement, 4, static_cast<int>(source.size()));
      sqlite3_bind_blob(statement, 5, source.data(), static_cast<int>(source.size()), SQLITE_STATIC);
      sqlite3_bind_text(statement, 6, indexed.data(), static_cast<int>(indexed.size()), SQLITE_STATIC);
      sqlite3_step(statement);
      sqlite3_reset(statement);
    }
  }
  for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  // The count is taken from the rows once, inside the same transaction, so the rows and their
  // count become visible together.
  sqlite3_exec(db, "UPDATE library SET entry_count = (SELECT count(*) FROM entry); COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The name is a copy, so it does not depend on the record after the callback has returned.
struct EntrySeen {
  std::string name;
  std::int16_t type;
};

// Reads the record by byte offset: the name's pointer at 264 and the type at 268. With four bytes
// between them this holds only where pointers are 32 bits wide. The user_data must be the vector
// whose address went into the directory call.
std::int16_t __stdcall Collect(const void* record, void* user_data) {
  const auto* bytes = static_cast<const char*>(record);
  const char* name = *reinterpret_cast<const char* const*>(bytes + 264);
  const std::int32_t type = *reinterpret_cast<const std::int32_t*>(bytes + 268);
  static_cast<std::vector<EntrySeen>*>(user_data)->push_back({name, static_cast<std::int16_t>(type)});
  return 0;
}

// The best of several passes over the library, in seconds.
double ExportEverything(Store& store, const std::string& library) {
  // One session serves all the passes, and opening it is not timed.
  const U32 session = store.QXTAVI_OpenSession();
  double best = 1e9;
  std::vector<char> source;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<EntrySeen> entries;
    char comments[256];
    // The entries are read straight after this call, so it has to make its callbacks before it
    // returns. The callback's address travels as a 32-bit number.
    store.QXTAVI_LibraryDirectory(session, Arg(library.c_str()), Arg(comments), 254,
                                  static_cast<U32>(reinterpret_cast<std::uintptr_t>(&Collect)), Arg(&entries));
    for (const EntrySeen& entry : entries) {
      char information[268] = {};
      store.QXTAVI_LibraryEntryInformation(session, Arg(library.c_str()), Arg(entry.name.c_str()),
                                           static_cast<U32>(entry.type), Arg(information));
      std::int32_t size = 0;
      // Copied byte by byte because a char array need not be aligned for an integer. The size is
      // in bytes 264 to 267, the last four of the buffer.
      std::copy(information + 264, information + 268, reinterpret_cast<char*>(&size));
      // One more byte than the source, for a terminator. The vector lives outside the loops and
      // keeps its capacity, so it allocates again only for an entry larger than those before.
      source.assign(static_cast<std::size_t>(size) + 1, '\0');
      store.QXTAVI_LibraryEntryExport(session, Arg(library.c_str()), Arg(entry.name.c_str()),
                                      static_cast<U32>(entry.type), Arg(source.data()),
                                      static_cast<U32>(source.size()));
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  Store store;
  char folder[MAX_PATH];
  // The path comes back with a backslash at its end, so the file names can follow directly.
  GetTempPathA(MAX_PATH, folder);
  const std::string small = std::string(folder) + "qxtavi_bench_small.qxl";
  const std::string large = std::string(folder) + "qxtavi_bench_large.qxl";
  // Both libraries are complete before the first timing starts, so writing them is in neither
  // figure.
  WriteLibrary(store, small, kSmallLibrary);
  WriteLibrary(store, large, kLargeLibrary);
  const double small_seconds = ExportEverything(store, small);
  const double large_seconds = ExportEverything(store, large);
  std::printf("export every entry, %5d entries: %8.1f ms (%.3f ms per entry)\n", kSmallLibrary, small_seconds * 1e3,
              small_seconds * 1e3 / kSmallLibrary);
  std::printf("export every entry, %5d entries: %8.1f ms (%.3f ms per entry)\n", kLargeLibrary, large_seconds * 1e3,
              large_seconds * 1e3 / kLargeLibrary);
  std::printf("ratio for %dx the entries: %.1f (4 when linear, 16 when quadratic)\n", kLargeLibrary / kSmallLibrary,
              large_seconds / small_seconds);
  DeleteFileA(small.c_str());
  DeleteFileA(large.c_str());
  return 0;
}
