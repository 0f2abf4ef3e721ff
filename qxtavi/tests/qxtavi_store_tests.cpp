// The store's operations over real library files (SQLite databases in a
// temporary folder), natively: what each operation stores and refuses, the
// files it will not touch, the index against a full scan, writers in several
// processes, and every operation with its 1st, 2nd, ... allocation failed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qxtavi.h"
#include "qxtavi/core/library_store.h"
#include "qxtavi/core/text_rules.h"
#include "qxtavi/tests/store_scenarios.h"
#include "qxtavi/tests/store_test_files.h"
#include "testing/fixtures/fault_loop.h"
#include "testing/fixtures/source_text.h"

// ------------------------------------------------------ allocation failures

// Every allocation of the test process, ours through operator new and
// SQLite's through its allocator, is counted; one of them can be made to
// fail. Natively there is no import table to patch, so this stands in for
// rig::AllocationFaults, with its counting from 1 and its StopFailing.
namespace {

struct Allocations {
  // Goes up in CountedMalloc and down in CountedFree, which both operator new and SQLite's
  // allocator go through, so a difference of zero between two moments means that as many blocks
  // were freed as were taken.
  std::atomic<long> live{0};
  unsigned fail_at = 0;  // the number of the attempt to fail, counting from 1; 0: none
  // Counts only while fail_at is set: Refuse returns before the increment when fail_at is 0, so
  // the setup and checks around a faulty run do not shift the numbering.
  unsigned attempts = 0;
  bool failed = false;

  // Exactly one attempt is refused per arming. With fail_at 3, attempts 1 and 2 pass, the third
  // sets failed and returns true, and the fourth passes again because the count has moved beyond
  // 3. This shows how the code recovers after a single failure.
  bool Refuse() {
    if (fail_at == 0 || ++attempts != fail_at) return false;
    failed = true;
    return true;
  }
};
// Initialised at compile time and with nothing to destroy, so it is usable when operator new is
// called by static initialisers before main and when blocks are freed after it.
Allocations g_allocations;

void* CountedMalloc(std::size_t size) {
  // A request for 0 bytes takes 1, since malloc(0) may return null while operator new must give a
  // real pointer even for size 0.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++g_allocations.live;
  return block;
}
void CountedFree(void* block) {
  // Deleting null is legal C++, and counting it would bring live down without a block having been
  // freed.
  if (block == nullptr) return;
  --g_allocations.live;
  std::free(block);
}

// SQLite's allocator: the size before each block, 8 bytes for alignment.
void* SqliteMalloc(int size) {
  // Null is how an allocator tells SQLite that memory ran out; SQLite is C code, so nothing may be
  // thrown through it. The refusal comes before CountedMalloc, so a refused attempt leaves live as
  // it was.
  if (g_allocations.Refuse()) return nullptr;
  auto* block = static_cast<std::int64_t*>(CountedMalloc(static_cast<std::size_t>(size) + 8));
  if (block == nullptr) return nullptr;
  // The requested size goes in the slot before the address handed out. A request for 100 bytes
  // takes 108: block[0] holds 100 and SQLite gets the address 8 bytes further on, where SqliteSize
  // and SqliteFree find their way back.
  block[0] = size;
  return block + 1;
}
void SqliteFree(void* block) {
  // One std::int64_t back is the address that malloc returned, the only one that free accepts for
  // this block.
  if (block != nullptr) CountedFree(static_cast<std::int64_t*>(block) - 1);
}
int SqliteSize(void* block) { return block ? static_cast<int>(static_cast<std::int64_t*>(block)[-1]) : 0; }
void* SqliteRealloc(void* block, int size) {
  if (block == nullptr) return SqliteMalloc(size);
  // Growing and shrinking both take a new block, so a resize counts as an attempt and can be the
  // one refused. On refusal the old block is left whole, as SQLite expects of a failed resize.
  void* grown = SqliteMalloc(size);
  if (grown == nullptr) return nullptr;
  const int old_size = SqliteSize(block);
  // Copies the smaller of the two sizes: going from 24 to 40 bytes copies 24, as the old block has
  // no more, and going from 40 to 24 also copies 24, as the new one has no room for more.
  std::memcpy(grown, block, static_cast<std::size_t>(old_size < size ? old_size : size));
  SqliteFree(block);
  return grown;
}
// Rounds up to a multiple of 8: 13 becomes 20 and then 16 once the low three bits are cleared,
// while 16 stays 16.
int SqliteRoundup(int size) { return (size + 7) & ~7; }
int SqliteInit(void*) { return SQLITE_OK; }
void SqliteShutdown(void*) {}

// sqlite3_config is refused once SQLite has been initialised, so this runs as a static
// initialiser, before a test opens a database. The result is kept because the allocation test
// would miss SQLite's share of the attempts without it, and asserts it first.
const bool g_sqlite_counted = [] {
  static const sqlite3_mem_methods methods = {SqliteMalloc,  SqliteFree, SqliteRealloc,  SqliteSize,
                                              SqliteRoundup, SqliteInit, SqliteShutdown, nullptr};
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}();

}  // namespace

void* operator new(std::size_t size) {
  // Refused before memory is taken, and reported by an exception as the standard requires of this
  // form. Replacing the global operator makes the strings, vectors and functions of the store
  // itself count too, not just those of the tests.
  if (g_allocations.Refuse()) throw std::bad_alloc();
  void* block = CountedMalloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
// Passing on to the single-object form, with no counting of its own, makes one new[] one attempt
// and one live block.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { CountedFree(block); }
void operator delete[](void* block) noexcept { CountedFree(block); }
// The sized forms drop the size, since free needs the pointer alone. They go through CountedFree
// like the others so that live falls whichever form the compiler picks.
void operator delete(void* block, std::size_t) noexcept { CountedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { CountedFree(block); }

namespace {

// The fail_at-th allocation attempt from its making on fails (counting from
// 1; 0: none), until StopFailing.
class ProcessAllocationFaults {
 public:
  // Arms the one counter of the process, starting again from the next allocation. The state is
  // global, so a second object made while one is alive would restart the count of the first.
  explicit ProcessAllocationFaults(unsigned fail_at) {
    g_allocations.attempts = 0;
    g_allocations.failed = false;
    g_allocations.fail_at = fail_at;
  }
  // Disarms also when an exception or an early return leaves the scope, so that a refusal cannot
  // strike later, unrelated code.
  ~ProcessAllocationFaults() { StopFailing(); }
  ProcessAllocationFaults(const ProcessAllocationFaults&) = delete;
  ProcessAllocationFaults& operator=(const ProcessAllocationFaults&) = delete;

  bool failed() const { return g_allocations.failed; }
  // Leaves failed as it is, so failed() still answers for the run after the failing has been
  // stopped.
  void StopFailing() { g_allocations.fail_at = 0; }
  // Blocks live in the whole process.
  static long LiveBlocks() { return g_allocations.live; }
};

}  // namespace

namespace {

using namespace qxtavi;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using fixtures::Lines;
using qxtavi_test::PosixSystem;
using qxtavi_test::ReadBytes;
using qxtavi_test::Sql;
using qxtavi_test::WriteBytes;

// ----------------------------------------------------------------- fixtures

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  // With -A the names that start with a dot are listed too, but not the folder itself or its
  // parent, and ls sorts them, so tests can compare the whole list in order. Side files left next
  // to a library would show up here. The folder stands in single quotes, so its name must hold
  // none.
  const std::string command = "ls -A '" + folder + "'";
  FILE* listing = popen(command.c_str(), "r");
  char line[512];
  while (listing != nullptr && std::fgets(line, sizeof line, listing) != nullptr) {
    // strcspn gives the length up to the line break that fgets keeps, or the whole length where
    // there is none.
    names.emplace_back(line, std::strcspn(line, "\n"));
  }
  // pclose also waits for ls to end. When popen failed there is nothing to close and the list
  // comes back empty.
  if (listing != nullptr) pclose(listing);
  return names;
}

// Declares w_main with the ancestor w_base, which the class and hierarchy tests read back, and
// holds the word TOTAL in a comment and in capitals, for the searches by text.
const std::string kWindowSource =
    Lines({"forward", "global type w_main from w_base", "end type", "end forward", "", "global type w_main from w_base",
           "end type", "event open;x = 1 // the TOTAL of rows", "end event"});

class Store : public ::testing::Test {
 protected:
  std::string folder;
  // Stands before store because members are built in the order of their declaration and store is
  // initialised from it. Its now is the clock that tests move by hand.
  PosixSystem system;
  LibraryStore store{system};
  LibraryStore::SessionHandle session = 0;
  // The messages of the latest Import alone, as each Import clears them first.
  std::vector<std::string> texts;

  void SetUp() override {
    // mkdtemp writes the name it chose over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/qxtavi_store_XXXXXX";
    folder = mkdtemp(pattern);
    session = store.OpenSession();
  }
  void TearDown() override {
    store.CloseSession(session);
    // The read-only folder test may stop at a failed assertion while the folder's mode is still
    // 0555, and rm could not remove files from it then.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
  }
  std::string Path(const char* name) const { return folder + "/" + name; }

  std::string ErrorText() {
    std::string_view text;
    store.ErrorText(session, &text);
    // Copied into a string of its own, because the view refers to characters that the caller does
    // not own.
    return std::string(text);
  }
  std::int16_t Import(const std::string& library, const char* entry, std::int16_t type, const std::string& source,
                      const char* comments = "") {
    texts.clear();
    // The length is passed beside the pointer, so a source with a NUL inside goes in whole, which
    // one of the tests below depends on.
    return store.ImportAndCompile(session, library.c_str(), entry, type, comments, source.c_str(),
                                  static_cast<std::int32_t>(source.size()),
                                  [&](const std::string& message) { texts.push_back(message); });
  }
  std::vector<std::string> Listed(const std::string& library) {
    std::vector<std::string> listed;
    std::string comments;
    EXPECT_EQ(0, store.Directory(session, library.c_str(), &comments, [&](const LibraryEntry& entry) {
      // One line per entry in the order name/type/comments/time stamp/source size, for instance
      // w_main/2/kept/1700000000/7. An entry without comments shows two slashes in a row.
      listed.push_back(entry.name + "/" + std::to_string(entry.type) + "/" + entry.comments + "/" +
                       std::to_string(entry.time_stamp) + "/" + std::to_string(entry.source_size));
    }));
    return listed;
  }
  std::vector<std::string> Candidates(const std::string& library, const std::string& text,
                                      std::int16_t* status = nullptr) {
    std::vector<std::string> names;
    const std::int16_t found =
        store.FindCandidates(session, library.c_str(), text.c_str(), [&](const std::string& name) {
          names.push_back(name);
          // False asks for the next name; true would end the calls, as the test of short texts
          // checks.
          return false;
        });
    if (status != nullptr) *status = found;
    return names;
  }
  std::string Source(const std::string& library, const char* entry, std::int16_t type) {
    LibraryEntry read;
    const std::int16_t status = store.ReadEntry(session, library.c_str(), entry, type, true, &read);
    // A failed read becomes its status in angle brackets, such as <-3>, so one comparison covers
    // both the text and the failure.
    return status == 0 ? read.source : "<" + std::to_string(status) + ">";
  }
};

// ----------------------------------------------------------- the operations

TEST_F(Store, TheSameImportsGiveTheSameBytes) {
  // With this variable set, the time stamps come from it and not from system.now; otherwise the
  // clock moved below would make the two files differ.
  setenv("SOURCE_DATE_EPOCH", "1234567890", 1);
  for (const char* name : {"one.qxl", "two.qxl"}) {
    const std::string library = Path(name);
    ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), "Same"));
    system.now += 1000;  // the clock moves; the time stamps do not
    ASSERT_EQ(0, Import(library, "w_main", 2, kWindowSource, "main"));
    ASSERT_EQ(0, Import(library, "u_counter", 6, "x\r\n"));
  }
  // The environment belongs to the whole process, and later tests expect time stamps from the
  // clock of their PosixSystem.
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(ReadBytes(Path("one.qxl")), ReadBytes(Path("two.qxl")));
  // u_counter comes first although it was imported second, as the listing goes by name. Its source
  // x, CR, LF gives the size 3.
  EXPECT_THAT(Listed(Path("one.qxl")), ElementsAre("u_counter/6//1234567890/3", HasSubstr("/1234567890/")));
}

TEST_F(Store, ACompareAndStoreStoresOnlyWhatIsStillAsItWasRead) {
  const std::string library = Path("a.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  // The three sources are 7 bytes long each, so a check by size alone would take them for the
  // same; the content has to be compared.
  const std::string read = "x = 1\r\n", meanwhile = "x = 2\r\n", replaced = "y = 1\r\n";
  const auto store_if = [&](const char* entry, std::int16_t type, const LibraryFile::Expected& expected,
                            const char* comments = "new") {
    return store.ImportIfUnchanged(session, library.c_str(), entry, type, comments, replaced.c_str(),
                                   static_cast<std::int32_t>(replaced.size()), expected, [](const std::string&) {});
  };
  // The first field asks that the entry be absent, the second is the source as it was read, and
  // the third keeps the stored comments in place of the caller's.
  const LibraryFile::Expected as_read{false, read, false}, absent{true, {}, false};
  const struct {
    const char* name;
    // Inside the initialisers below, the plain name meanwhile still means the string declared
    // above; this member is reached only as c.meanwhile.
    std::function<void()> meanwhile;  // what another writer did after the read
    LibraryFile::Expected expected;
    std::int16_t type;
    std::int16_t status;
  } cases[] = {
      {"untouched", [] {}, as_read, 2, 0},
      {"imported again", [&] { Import(library, "w_main", 2, meanwhile); }, as_read, 2, QXTAVI_STATUS_CHANGED_MEANWHILE},
      {"deleted", [&] { store.DeleteEntry(session, library.c_str(), "w_main"); }, as_read, 2,
       QXTAVI_STATUS_CHANGED_MEANWHILE},
      {"read as another type", [] {}, as_read, 3, QXTAVI_STATUS_CHANGED_MEANWHILE},
      {"made meanwhile", [] {}, absent, 2, QXTAVI_STATUS_CHANGED_MEANWHILE},
      {"still absent", [&] { store.DeleteEntry(session, library.c_str(), "w_main"); }, absent, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the entry back to what was read at the start of each case, so a deletion or a
    // replacement by the case before does not carry over.
    ASSERT_EQ(0, Import(library, "w_main", 2, read, "kept"));
    c.meanwhile();
    // Taken after the other writer's change and before the conditional import. Comparing the whole
    // file afterwards proves that a refusal wrote nothing at all, not only that the entry kept its
    // source.
    const std::string before = ReadBytes(library);
    EXPECT_EQ(c.status, store_if("w_main", c.type, c.expected));
    if (c.status == 0) {
      EXPECT_EQ(replaced, Source(library, "w_main", 2));
    } else {
      EXPECT_EQ(before, ReadBytes(library));
      EXPECT_EQ(
          "Cannot import w_main: its entry in library " + library + " changed since it was read (nothing was stored)",
          ErrorText());
    }
  }
  // Kept comments: the stored ones, not the caller's.
  ASSERT_EQ(0, Import(library, "w_main", 2, read, "kept"));
  EXPECT_EQ(0, store_if("w_main", 2, {false, read, true}));
  // store_if passes the comments new, yet kept is listed, while the size 7 is that of the
  // replacing source.
  EXPECT_THAT(Listed(library), ElementsAre("w_main/2/kept/1700000000/7"));
  // A failed compile stores nothing either way.
  EXPECT_EQ(QXTAVI_STATUS_COMPILE_FAILED,
            store.ImportIfUnchanged(session, library.c_str(), "w_main", 2, "", "end type\r\n", 10, {false, replaced},
                                    [](const std::string&) {}));
}

TEST_F(Store, CandidatesAreRefusedForTextsTooShortForTheIndex) {
  const std::string library = Path("a.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  ASSERT_EQ(0, Import(library, "w_main", 2, kWindowSource));
  std::int16_t status = 0;
  // The texts are 0, 1, 2 and 2 bytes long, all below the minimum of 3. The last is not valid
  // UTF-8, and the message checked below must give its bytes back unchanged.
  for (const std::string text : {"", "x", "x ", "\xE9\xE9"}) {
    EXPECT_THAT(Candidates(library, text, &status), IsEmpty());
    EXPECT_EQ(QXTAVI_STATUS_TEXT_TOO_SHORT, status) << text;
  }
  EXPECT_EQ("\"\xE9\xE9\" is shorter than the 3 bytes that the index can narrow by", ErrorText());
  // Three bytes is the shortest text that the index takes.
  EXPECT_THAT(Candidates(library, "x =", &status), ElementsAre("w_main"));
  EXPECT_EQ(0, status);
  EXPECT_THAT(Candidates(Path("missing.qxl"), "x =", &status), IsEmpty());
  EXPECT_EQ(QXTAVI_STATUS_LIBRARY_MISSING, status);
  // The visitor stops the calls.
  ASSERT_EQ(0, Import(library, "w_other", 2, kWindowSource));
  int calls = 0;
  // Both entries hold the word end, but the visitor returns true at its first call, so the second
  // is not handed over. Stopping early is no error, hence the status 0.
  EXPECT_EQ(0, store.FindCandidates(session, library.c_str(), "end", [&](const std::string&) { return ++calls > 0; }));
  EXPECT_EQ(1, calls);
}

// Random sources over a small alphabet (so that texts often match, in either
// case, in comments too) against random texts: every entry that holds the
// text, ASCII letters in either case, is among the candidates.
TEST_F(Store, TheIndexOnlyNarrowsWhatAFullScanFinds) {
  // The seed is fixed and the standard lays down this generator's sequence, so a failing text
  // comes back at the next run. Using the remainder in place of a distribution keeps that true
  // across standard libraries.
  std::mt19937 random(20261223);
  // The bytes E9 and C9 differ by the same bit as a small and a capital ASCII letter, but the scan
  // below keeps them apart because lower changes A to Z alone.
  const std::string alphabet = "abAB /*\r\n\"x\xE9\xC9\x81";
  const auto random_text = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  const auto lower = [](std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
  };
  int narrowed = 0, texts_checked = 0;
  for (int round = 0; round < 4; ++round) {
    const std::string library = Path(("r" + std::to_string(round) + ".qxl").c_str());
    ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 40; ++i) {
      const std::string name = "e" + std::to_string(i);
      std::string source = "// " + random_text(random() % 40) + "\r\n" + random_text(random() % 60) + "\r\n";
      ASSERT_EQ(0, Import(library, name.c_str(), 4, source)) << source;
      entries.emplace_back(name, source);
    }
    for (int t = 0; t < 150; ++t) {
      // Gives 3 to 5 bytes, so no text falls under the index's minimum and is refused.
      const std::string text = random_text(3 + random() % 3);
      if (text.find('\0') != std::string::npos) continue;
      std::vector<std::string> scanned;
      for (const auto& [name, source] : entries) {
        if (lower(source).find(lower(text)) != std::string::npos) scanned.push_back(name);
      }
      std::vector<std::string> candidates = Candidates(library, text);
      // The check goes one way: a candidate that does not hold the text is allowed, since an index
      // may name too many, but an entry that the scan found and the index left out is an error.
      for (const std::string& name : scanned) {
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), name), candidates.end())
            << "entry " << name << " holds \"" << text << "\" but is no candidate";
      }
      // Adds 1 when fewer than the 40 entries came back. Without the check after the loops, an
      // index that always named every entry would pass this test.
      narrowed += candidates.size() < entries.size();
      ++texts_checked;
    }
  }
  EXPECT_GT(narrowed, texts_checked / 2);  // the index leaves entries out, too
}

TEST_F(Store, OneReadHandsOnWhatTheDirectoryAndEachExportGive) {
  const std::string library = Path("a.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), "Shop"));
  const std::string long_comments(300, 'c');
  ASSERT_EQ(0, Import(library, "w_orders", 2, kWindowSource, long_comments.c_str()));
  // The length 30 is given because the constructor from a plain literal would stop at the NUL,
  // after 15 bytes.
  ASSERT_EQ(0, Import(library, "u_Total", 6, std::string("long il_total\r\n\0 after a NUL\r\n", 30)));
  ASSERT_EQ(0, Import(library, "f_sum", 4, "x\r\n"));
  const auto read = [&](const EntryQuery& query, std::int16_t* status = nullptr, std::size_t stop_after = 0) {
    std::vector<std::string> seen;
    std::string comments;
    std::int64_t held = 0;
    const std::int16_t result =
        store.ReadEntries(session, library.c_str(), query, &comments, &held, [&](const EntryView& e) {
          seen.push_back(std::string(e.name) + "/" + std::to_string(e.type) + "/" + std::to_string(e.comments.size()) +
                         "/" + std::to_string(e.source_size) + "/" + (e.candidate ? "" : "passed over/") +
                         std::string(e.source));
          return stop_after != 0 && seen.size() == stop_after;
        });
    if (status != nullptr) *status = result;
    // The library's comments and the count of its entries describe the whole library, so they are
    // checked on each read, whatever the query picks and even when it finds nothing.
    EXPECT_EQ("Shop", comments);
    EXPECT_EQ(3, held);
    return seen;
  };
  const std::string orders = "w_orders/2/300/" + std::to_string(kWindowSource.size()) + "/" + kWindowSource;
  const std::string total = "u_Total/6/0/30/" + std::string("long il_total\r\n\0 after a NUL\r\n", 30);
  // Imported in the opposite order, yet handed over by name. The NUL and what follows it come back
  // as well.
  EXPECT_THAT(read({}), ElementsAre("f_sum/4/0/3/x\r\n", total, orders));
  EntryQuery query;
  query.with_sources = false;
  // The sizes 3 and 30 are still told when the sources are not read.
  EXPECT_THAT(read(query), ElementsAre("f_sum/4/0/3/", "u_Total/6/0/30/", HasSubstr("w_orders/2/300/")));
  query = EntryQuery();
  query.names = EntryQuery::Names::kExact;
  query.name = "U_TOTAL";
  EXPECT_THAT(read(query), ElementsAre(total));
  query.type = 4;
  std::int16_t status = 0;
  // The name exists with type 6, so an exact query for type 4 finds nothing, and for an exact name
  // that is a status of its own rather than an empty success.
  EXPECT_THAT(read(query, &status), IsEmpty());
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_ENTRY, status);
  EXPECT_EQ("Library " + library + " has no entry U_TOTAL of type 4", ErrorText());
  query = EntryQuery();
  query.names = EntryQuery::Names::kPattern;
  // One character, an underscore, then an o somewhere after it, in either case: u_Total and
  // w_orders match, while f_sum has no o.
  query.name = "?_*O*";
  EXPECT_THAT(read(query), ElementsAre(total, orders));
  query.type = 2;
  EXPECT_THAT(read(query), ElementsAre(orders));
  query = EntryQuery();
  query.candidate_text = "IL_TOTAL";
  // Entries that the index rules out are still handed over with their name, type and size, but
  // with candidate false and no source. candidates_only, set next, leaves them out altogether.
  EXPECT_THAT(read(query), ElementsAre("f_sum/4/0/3/passed over/", total, HasSubstr("/passed over/")));
  query.candidates_only = true;
  EXPECT_THAT(read(query), ElementsAre(total));
  query.candidates_only = false;
  query.candidate_text = "il";  // too short to narrow by
  // FindCandidates refuses a text this short, whereas here it merely fails to narrow: every entry
  // comes as a candidate with its source.
  EXPECT_THAT(read(query), ElementsAre("f_sum/4/0/3/x\r\n", total, orders));
  EXPECT_THAT(read({}, &status, 2), ElementsAre("f_sum/4/0/3/x\r\n", total));
  EXPECT_EQ(0, status);
  // With candidates few beside the library's entries, they are read by themselves; the same entries come.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(0, Import(library, ("x_" + std::to_string(i)).c_str(), 4, "x = 1\r\n"));
  ASSERT_EQ(0, Import(library, "a_Total", 4, "il_TOTAL = 1\r\n"));
  std::vector<std::string> few;
  query = EntryQuery();
  query.candidate_text = "il_total";
  query.candidates_only = true;
  std::int64_t held = 0;
  EXPECT_EQ(0, store.ReadEntries(session, library.c_str(), query, nullptr, &held, [&](const EntryView& e) {
    few.push_back(std::string(e.name));
    return false;
  }));
  EXPECT_THAT(few, ElementsAre("a_Total", "u_Total"));
  // The 3 entries from the start, 30 named x_ and a number, and a_Total make 34, although just two
  // of them were handed over.
  EXPECT_EQ(34, held);
  EXPECT_EQ(QXTAVI_STATUS_LIBRARY_MISSING, store.ReadEntries(session, Path("none.qxl").c_str(), {}, nullptr, nullptr,
                                                             [](const EntryView&) { return false; }));
  // Asking for a missing library must not create it, as opening a database by default would.
  EXPECT_THAT(FilesIn(folder), ElementsAre("a.qxl"));
}

TEST_F(Store, OneReadTellsEveryEntrysClassFromItsOwnSourceWithOrWithoutTheSource) {
  const std::string library = Path("a.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  ASSERT_EQ(0, Import(library, "w_main", 2, kWindowSource));
  // The commented declaration in the first line must be passed over, and the real one recognised
  // in mixed case and with two spaces between its words.
  ASSERT_EQ(0, Import(library, "u_tally", 6,
                      Lines({"// global type u_x from u_y", "Global  Type u_tally from u_base", "end type"})));
  ASSERT_EQ(0, Import(library, "f_sum", 4, "x\r\n"));
  const auto read = [&](const EntryQuery& query) {
    std::vector<std::string> seen;
    EXPECT_EQ(0, store.ReadEntries(session, library.c_str(), query, nullptr, [&](const EntryView& e) {
      seen.push_back(std::string(e.name) + ":" + std::string(e.class_name) + "<" + std::string(e.ancestor_name) +
                     (e.source.empty() ? "" : " with source"));
      return false;
    }));
    // The lean read of the classes alone tells the same, for the entries that declare one.
    if (query.with_classes && !query.with_sources) {
      // A line with an empty class name, such as f_sum:<, stands for an entry that declares none.
      // ReadClasses does not report those, so they are dropped before the two lists are compared.
      std::vector<std::string> declared, classes;
      for (const std::string& line : seen) {
        if (line.find(":<") == std::string::npos) declared.push_back(line);
      }
      EXPECT_EQ(0, store.ReadClasses(session, library.c_str(),
                                     [&](std::string_view entry, std::string_view name, std::string_view ancestor) {
                                       classes.push_back(std::string(entry) + ":" + std::string(name) + "<" +
                                                         std::string(ancestor));
                                       return false;
                                     }));
      // The order in which ReadClasses reports is not relied on; the lines in declared already
      // come sorted by entry name.
      std::sort(classes.begin(), classes.end());
      EXPECT_EQ(declared, classes);
    }
    return seen;
  };
  EntryQuery query;
  query.with_classes = true;
  EXPECT_THAT(read(query), ElementsAre("f_sum:< with source", "u_tally:u_tally<u_base with source",
                                       "w_main:w_main<w_base with source"));
  // Entries read without their source, or passed over by the index, still
  // tell their class.
  query.with_sources = false;
  EXPECT_THAT(read(query), ElementsAre("f_sum:<", "u_tally:u_tally<u_base", "w_main:w_main<w_base"));
  query.with_sources = true;
  query.candidate_text = "TOTAL";
  EXPECT_THAT(read(query), ElementsAre("f_sum:<", "u_tally:u_tally<u_base", "w_main:w_main<w_base with source"));
  // A read of a few rows (one name, the index's candidates alone) looks each class up.
  query.names = EntryQuery::Names::kExact;
  query.name = "W_MAIN";
  query.candidate_text.clear();
  EXPECT_THAT(read(query), ElementsAre("w_main:w_main<w_base with source"));
  query = EntryQuery();
  query.with_classes = true;
  query.candidate_text = "TOTAL";
  query.candidates_only = true;
  EXPECT_THAT(read(query), ElementsAre("w_main:w_main<w_base with source"));
  // Without with_classes the class and ancestor stay empty, also for the two entries that declare
  // one.
  EXPECT_THAT(read({}), ElementsAre("f_sum:< with source", "u_tally:< with source", "w_main:< with source"));
  // From here on the query asks for classes without sources, so each read below also takes the
  // branch that compares them with ReadClasses.
  query = EntryQuery();
  query.with_classes = true;
  query.with_sources = false;

  // A writer that knows nothing of the kept classes (an older store, or any
  // SQLite client): the classes follow the sources it writes.
  Sql(library,
      "UPDATE entry_source SET source = CAST('global type u_tally from u_other' || char(13, 10) AS BLOB)"
      " WHERE id = (SELECT id FROM entry WHERE name = 'u_tally')");
  Sql(library,
      "INSERT OR REPLACE INTO entry_source (id, source) SELECT id, CAST('global type w_main from w_new'"
      " || char(13, 10) AS BLOB) FROM entry WHERE name = 'w_main'");
  // An UPDATE and a replacing INSERT were both tried, past the store. The new ancestors u_other
  // and w_new show that neither left an old class behind.
  EXPECT_THAT(read(query), ElementsAre("f_sum:<", "u_tally:u_tally<u_other", "w_main:w_main<w_new"));
  ASSERT_EQ(0, store.RenameEntry(session, library.c_str(), "u_tally", "u_count"));
  Sql(library, "UPDATE entry SET name = 'w_top' WHERE name = 'w_main'");
  // The entry's name follows the renaming, once by the store and once by plain SQL, while the
  // class name remains the one that the source declares.
  EXPECT_THAT(read(query), ElementsAre("f_sum:<", "u_count:u_tally<u_other", "w_top:w_main<w_new"));
  ASSERT_EQ(0, store.RenameEntry(session, library.c_str(), "u_count", "u_tally"));
  Sql(library, "UPDATE entry SET name = 'w_main' WHERE name = 'w_top'");
  // A library made before the classes were kept reads them from the sources,
  // and keeps them from its next import on.
  Sql(library,
      "DROP TRIGGER entry_class_after_insert; DROP TRIGGER entry_class_after_update;"
      " DROP TRIGGER entry_class_after_delete; DROP TRIGGER entry_class_after_rename;"
      " DROP TRIGGER entry_class_after_removal; DROP TABLE entry_class");
  EXPECT_THAT(read(query), ElementsAre("f_sum:<", "u_tally:u_tally<u_other", "w_main:w_main<w_new"));
  ASSERT_EQ(0, Import(library, "f_sum", 4, Lines({"global type f_sum from function_object", "end type"})));
  EXPECT_THAT(read(query),
              ElementsAre("f_sum:f_sum<function_object", "u_tally:u_tally<u_other", "w_main:w_main<w_new"));
  Sql(library, "UPDATE entry_class SET ancestor_name = CAST('kept' AS BLOB)");
  // The marker tells where an answer comes from. f_sum, imported since the table was dropped,
  // shows the kept value; the other two still show what their sources say, so the table held
  // nothing for them.
  EXPECT_THAT(read(query), ElementsAre("f_sum:f_sum<kept", "u_tally:u_tally<u_other", "w_main:w_main<w_new"));
  ASSERT_EQ(0, store.DeleteEntry(session, library.c_str(), "f_sum"));
  Sql(library,
      "INSERT INTO entry_class (id, entry_name, class_name, ancestor_name) SELECT 1 + max(id), 'f_sum', x'',"
      " x'' FROM entry");
  ASSERT_EQ(0, Import(library, "f_sum", 4, "x\r\n"));  // may take the id of the one removed
  // The row planted above carries the entry name f_sum and the id after the highest one, which the
  // import may be given. It must neither block the import nor lend the entry a class, as its new
  // source declares none.
  EXPECT_THAT(read(query), ElementsAre("f_sum:<", "u_tally:u_tally<u_other", "w_main:w_main<w_new"));
  // A table of the kept classes without the entries' names (as files made
  // while it was being built hold it) is passed over, then made anew.
  Sql(library,
      "DROP TABLE entry_class; CREATE TABLE entry_class (id INTEGER PRIMARY KEY, class_name BLOB NOT NULL,"
      " ancestor_name BLOB NOT NULL) STRICT; INSERT INTO entry_class SELECT id, CAST('stale' AS BLOB),"
      " CAST('stale' AS BLOB) FROM entry");
  // Had the old table been used, the two declared classes would read stale.
  EXPECT_THAT(read(query), ElementsAre("f_sum:<", "u_tally:u_tally<u_other", "w_main:w_main<w_new"));
  ASSERT_EQ(0, Import(library, "f_sum", 4, Lines({"global type f_sum from function_object", "end type"})));
  EXPECT_THAT(read(query),
              ElementsAre("f_sum:f_sum<function_object", "u_tally:u_tally<u_other", "w_main:w_main<w_new"));
}

// What is no text, or not a whole list (the rest of the sessions' rules is a
// scenario of the table).
TEST_F(Store, ArgumentsThatAreNoneAreRefused) {
  // A session apart, so the refused lists and the closing below leave the fixture's own session in
  // order.
  const LibraryStore::SessionHandle other = store.OpenSession();
  const char* libraries[] = {"a", nullptr};
  EXPECT_EQ(0, store.SetLibraries(other, libraries, 1));
  // A count of 1 ended before the null pointer; a count of 2 reaches it, and the list is refused.
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, store.SetLibraries(other, libraries, 2));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, store.SetLibraries(other, nullptr, 1));
  EXPECT_EQ(0, store.SetApplication(other, "first", nullptr));
  EXPECT_EQ(0, store.CloseSession(other));
  std::string_view text;
  // For a closed handle the function returns false but still sets the text, so a caller has a
  // message to show.
  EXPECT_FALSE(store.ErrorText(other, &text));
  EXPECT_EQ("Not an open session", text);

  const std::string library = Path("a.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT,
            store.ImportAndCompile(session, library.c_str(), "w", 2, "", nullptr, 4, [](const std::string&) {}));
  EXPECT_EQ("Bad source text: length 4", ErrorText());
}

// ------------------------------------------------- files that are not ours

TEST_F(Store, ACheckSaysWhatIsWrongWithALibrary) {
  const std::string good = Path("good.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, good.c_str(), ""));
  ASSERT_EQ(0, Import(good, "w_main", 2, kWindowSource));
  ASSERT_EQ(0, Import(good, "u_counter", 6, "x\r\n"));
  // The store keeps a library open for its session. Closing it first means that the bytes read
  // next are those of a file this test no longer has open.
  ASSERT_EQ(0, store.CloseSession(session));
  session = store.OpenSession();
  const std::string bytes = ReadBytes(good);
  const auto copy = [&](const char* name, const std::string& sql) {
    // Each copy starts from the good bytes, so it has just the damage that its own SQL does, and a
    // reported problem can be traced to it.
    WriteBytes(Path(name), bytes);
    if (!sql.empty()) Sql(Path(name), sql);
  };
  copy("count.qxl", "UPDATE library SET entry_count = 5");
  copy("source.qxl", "DELETE FROM entry_source WHERE id = (SELECT id FROM entry WHERE name = 'u_counter')");
  copy("size.qxl", "UPDATE entry SET source_size = 2 WHERE name = 'u_counter'");
  copy("name.qxl", "UPDATE entry SET name = 'u counter' WHERE name = 'u_counter'");
  std::string free_list = bytes;
  // Bytes 32 to 39 of a SQLite header are two big-endian numbers: the first page of the free list,
  // set here to 00 01 00 00, which is 65536, and the number of free pages, set to 1. The length 8
  // is given because the literal starts with a NUL.
  free_list.replace(32, 8, std::string("\x00\x01\x00\x00\x00\x00\x00\x01", 8));
  WriteBytes(Path("free_list.qxl"), free_list);
  std::string scrambled = bytes;
  // Leaves the first 4096 bytes alone, and with them the SQLite header, so the file still passes
  // for a database and has to be found damaged by what it holds.
  for (std::size_t i = 4096; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(i);
  WriteBytes(Path("scrambled.qxl"), scrambled);
  WriteBytes(Path("foreign.qxl"), std::string("MZ\x90\0\3\0\0\0", 8));
  const struct {
    const char* name;
    std::int16_t status;
    std::vector<std::string> problems;  // each a prefix of one
  } cases[] = {
      {"good.qxl", 0, {}},
      {"count.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED, {"its entry count is 5, but it holds 2 entries"}},
      {"source.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED, {"the source of entry u_counter is missing"}},
      {"size.qxl",
       QXTAVI_STATUS_LIBRARY_DAMAGED,
       {"entry u_counter is listed with 2 bytes of source, but its source holds 3"}},
      {"name.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED, {"\"u counter\" is not a valid entry name"}},
      {"free_list.qxl",
       QXTAVI_STATUS_LIBRARY_DAMAGED,
       {"its header's free-page list starts at page 65536", "SQLite's integrity check: "}},
      {"foreign.qxl", QXTAVI_STATUS_NOT_A_LIBRARY, {}},
      {"missing.qxl", QXTAVI_STATUS_LIBRARY_MISSING, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> problems;
    EXPECT_EQ(c.status, store.CheckLibrary(session, Path(c.name).c_str(),
                                           [&](const std::string& problem) { problems.push_back(problem); }));
    // Stops the test when the numbers differ, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(c.problems.size(), problems.size()) << ::testing::PrintToString(problems);
    for (std::size_t i = 0; i < problems.size(); ++i) EXPECT_THAT(problems[i], StartsWith(c.problems[i]));
  }
  std::vector<std::string> problems;
  // Kept out of the table because the exact problems in a scrambled file are not pinned down: at
  // least one must be reported, and the error text must name the file.
  EXPECT_EQ(QXTAVI_STATUS_LIBRARY_DAMAGED, store.CheckLibrary(session, Path("scrambled.qxl").c_str(),
                                                              [&](const std::string& p) { problems.push_back(p); }));
  EXPECT_THAT(problems, Not(IsEmpty()));
  EXPECT_THAT(ErrorText(), HasSubstr("scrambled.qxl is damaged: "));
}

// A read-only file is a scenario of the table (Wine sets no read-only
// attribute on a folder: tools/store-processes.sh makes one with chmod).
TEST_F(Store, ReadOnlyFoldersAreRefusedAtOnceAndLeftAsTheyWere) {
  const std::string library = Path("a.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  ASSERT_EQ(0, Import(library, "w_main", 2, kWindowSource));
  const std::string before = ReadBytes(library);
  // The folder loses its write permission, but the library file's own mode stays as it was.
  // Changing a SQLite database normally needs a journal beside it, so a writable file is not
  // enough.
  ASSERT_EQ(0, chmod(folder.c_str(), 0555));
  EXPECT_EQ(QXTAVI_STATUS_READ_ONLY, Import(library, "w_other", 2, kWindowSource));
  EXPECT_EQ("Cannot write library " + library + ": its folder is read-only", ErrorText());
  EXPECT_EQ(QXTAVI_STATUS_READ_ONLY, store.NewLibrary(session, Path("b.qxl").c_str(), ""));
  EXPECT_EQ("Cannot create library " + Path("b.qxl") + ": its folder is read-only", ErrorText());
  EXPECT_EQ(before, ReadBytes(library));
  // Made writable again before the last import, which shows that the same session can write once
  // the folder allows it: the refusal is not remembered.
  ASSERT_EQ(0, chmod(folder.c_str(), 0755));
  EXPECT_THAT(FilesIn(folder), ElementsAre("a.qxl"));
  EXPECT_EQ(0, Import(library, "w_other", 2, kWindowSource));
}

// ------------------------------------------------ the scenarios, natively

class NativeStore : public store_scenarios::StoreUnderTest {
 public:
  // Lets the shared scenarios drive a LibraryStore directly in this process. Each object has a
  // folder, clock, store and session of its own, made here and removed in the destructor.
  NativeStore() {
    char pattern[] = "/tmp/qxtavi_scenario_XXXXXX";
    folder_ = mkdtemp(pattern);
    session_ = store_.OpenSession();
  }
  ~NativeStore() override {
    store_.CloseSession(session_);
    EXPECT_EQ(0, std::system(("rm -rf '" + folder_ + "'").c_str()));
  }

  std::string Path(const std::string& name) const override { return folder_ + "/" + name; }
  std::vector<std::string> FilesInFolder() const override { return FilesIn(folder_); }
  std::string ReadBytes(const std::string& path) const override { return qxtavi_test::ReadBytes(path); }
  void WriteBytes(const std::string& path, const std::string& bytes) const override {
    qxtavi_test::WriteBytes(path, bytes);
  }
  void MakeFolder(const std::string& path) const override { mkdir(path.c_str(), 0755); }
  // By the mode bits, which the store reads as Wine does.
  void SetReadOnly(const std::string& path, bool read_only) const override {
    // A failed ASSERT returns from the function without a value, which compiles here because this
    // one returns void.
    ASSERT_EQ(0, chmod(path.c_str(), read_only ? 0444 : 0644));
  }

  void ReopenSession() override {
    store_.CloseSession(session_);
    session_ = store_.OpenSession();
  }
  std::uint32_t Session() const override { return session_; }
  // Switches the session that later calls use, without closing the one left behind.
  void UseSession(std::uint32_t session) override { session_ = session; }
  // The new session also becomes the current one. The earlier stays open, so a scenario that wants
  // it again has to note its handle before and close it by that handle.
  std::uint32_t OpenSession() override { return session_ = store_.OpenSession(); }
  // session_ is not changed, so when a scenario closes the current session, its next calls go to
  // the store with the closed handle.
  std::int16_t CloseSession(std::uint32_t session) override { return store_.CloseSession(session); }
  std::int16_t SetApplication(const std::string& first, const std::string& second) override {
    return store_.SetApplication(session_, first.c_str(), second.c_str());
  }
  std::int64_t Now() const override { return system_.now; }
  // Time stands still except for these steps of 60 seconds, so scenarios can foretell the time
  // stamps exactly.
  void LetTimePass() override { system_.now += 60; }
  std::string ErrorText() override {
    std::string_view text;
    store_.ErrorText(session_, &text);
    return std::string(text);
  }
  std::int16_t NewLibrary(const std::string& library, const std::string& comments) override {
    return store_.NewLibrary(session_, library.c_str(), comments.c_str());
  }
  std::int16_t Import(const std::string& library, const std::string& entry, std::int32_t type,
                      const std::string& source, const std::string& comments,
                      std::vector<std::string>* messages) override {
    messages->clear();
    return store_.ImportAndCompile(session_, library.c_str(), entry.c_str(), static_cast<std::int16_t>(type),
                                   comments.c_str(), source.c_str(), static_cast<std::int32_t>(source.size()),
                                   [&](const std::string& message) { messages->push_back(message); });
  }
  std::int16_t Directory(const std::string& library, std::string* comments,
                         std::vector<std::string>* entries) override {
    entries->clear();
    return store_.Directory(session_, library.c_str(), comments, [&](const LibraryEntry& entry) {
      // Here the source size comes before the time stamp, the other way round from Listed in the
      // fixture above.
      entries->push_back(entry.name + "/" + std::to_string(entry.type) + "/" + entry.comments + "/" +
                         std::to_string(entry.source_size) + "/" + std::to_string(entry.time_stamp));
    });
  }
  std::int16_t Information(const std::string& library, const std::string& entry, std::int32_t type,
                           std::string* comments, std::int32_t* source_size) override {
    LibraryEntry read;
    const std::int16_t status =
        store_.ReadEntry(session_, library.c_str(), entry.c_str(), static_cast<std::int16_t>(type), false, &read);
    // The outputs are written on success alone; after a failure the caller's variables hold what
    // they held before.
    if (status == 0) *comments = read.comments, *source_size = static_cast<std::int32_t>(read.source_size);
    return status;
  }
  std::int16_t Export(const std::string& library, const std::string& entry, std::int32_t type, std::int32_t room,
                      std::string* source) override {
    LibraryEntry read;
    const std::int16_t status =
        store_.ExportEntry(session_, library.c_str(), entry.c_str(), static_cast<std::int16_t>(type), room, &read);
    if (status == 0) *source = read.source;
    return status;
  }
  std::int16_t SetLibraries(const std::vector<std::string>& libraries) override {
    std::vector<const char*> names;
    // The pointers lead into the strings of the parameter, which outlive the call. An empty list
    // is passed as a count of 0.
    for (const std::string& library : libraries) names.push_back(library.c_str());
    return store_.SetLibraries(session_, names.data(), static_cast<std::int32_t>(names.size()));
  }
  std::int16_t Hierarchy(const std::string& library, const std::string& entry, std::int32_t type,
                         std::vector<std::string>* names) override {
    names->clear();
    return store_.QueryHierarchy(session_, library.c_str(), entry.c_str(), static_cast<std::int16_t>(type),
                                 [&](const std::string& name) { names->push_back(name); });
  }
  std::int16_t Candidates(const std::string& library, const std::string& text,
                          std::vector<std::string>* names) override {
    names->clear();
    return store_.FindCandidates(session_, library.c_str(), text.c_str(), [&](const std::string& name) {
      names->push_back(name);
      return false;
    });
  }
  std::int16_t Delete(const std::string& library, const std::string& entry) override {
    return store_.DeleteEntry(session_, library.c_str(), entry.c_str());
  }
  std::int16_t Rename(const std::string& library, const std::string& from, const std::string& to) override {
    return store_.RenameEntry(session_, library.c_str(), from.c_str(), to.c_str());
  }

 private:
  std::string folder_;
  // Declared before store_, which is initialised from it.
  PosixSystem system_;
  LibraryStore store_{system_};
  LibraryStore::SessionHandle session_ = 0;
};

class StoreScenario : public ::testing::TestWithParam<store_scenarios::Scenario> {};

TEST_P(StoreScenario, Natively) {
  // A new store and folder for each scenario, so none depends on what another left or on the order
  // in which they run.
  NativeStore store;
  store_scenarios::Checks checks(false, GetParam().double_lacks);
  GetParam().run(store, checks);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreScenario, ::testing::ValuesIn(store_scenarios::kScenarios),
                         store_scenarios::ScenarioName);

// ------------------------------------------------------- other processes

// What another process wrote is what the next read sees, although the
// store keeps the library open.
TEST_F(Store, ReadsSeeWhatAnotherWriterStored) {
  const std::string library = Path("a.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  ASSERT_EQ(0, Import(library, "w_a", 2, "one\r\n"));
  // Reading once makes this store open the library before the other one writes, so the reads at
  // the end must notice a change under an open file.
  EXPECT_EQ("one\r\n", Source(library, "w_a", 2));
  // A second store with its own system and session plays the other process; it shares nothing with
  // the first but the file.
  PosixSystem other_system;
  LibraryStore other(other_system);
  const LibraryStore::SessionHandle other_session = other.OpenSession();
  ASSERT_EQ(
      0, other.ImportAndCompile(other_session, library.c_str(), "w_a", 2, "", "two\r\n", 5, [](const std::string&) {}));
  ASSERT_EQ(0, other.DeleteEntry(other_session, library.c_str(), "w_a"));
  ASSERT_EQ(0, other.ImportAndCompile(other_session, library.c_str(), "w_b", 2, "", "three\r\n", 7,
                                      [](const std::string&) {}));
  // -3 is the status for an entry that is gone. The candidates are asked for as well, as the index
  // has to follow the other writer just like the entries.
  EXPECT_EQ("<-3>", Source(library, "w_a", 2));
  EXPECT_EQ("three\r\n", Source(library, "w_b", 2));
  EXPECT_THAT(Candidates(library, "three"), ElementsAre("w_b"));
}

// Writers in four processes import into one library at once, while a
// process holds the library for writing at the start: the first import of
// each writer must wait for it, and every import must be stored.
TEST_F(Store, WritersInSeveralProcessesWaitForEachOtherAndLoseNothing) {
  const std::string library = Path("a.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  store.CloseSession(session);
  session = store.OpenSession();
  constexpr int kWriters = 4, kImports = 25;
  constexpr auto kHeld = std::chrono::milliseconds(1500);

  // SQLite connections must not cross a fork, so the holder is a process
  // of its own, and this one opens the library only once all are forked.
  int held_pipe[2];
  ASSERT_EQ(0, pipe(held_pipe));
  const pid_t holder = fork();
  if (holder == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(library.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      // _exit ends the child at once. A normal return or exit would go on into the test
      // framework's code or the cleanup of the parent, whose folder is still in use.
      _exit(2);
    }
    // Written only after BEGIN IMMEDIATE has taken the write lock, so once the parent has read the
    // byte, the library is surely held.
    if (write(held_pipe[1], "h", 1) != 1) _exit(2);
    std::this_thread::sleep_for(kHeld);
    _exit(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 2);
  }
  char held = 0;
  ASSERT_EQ(1, read(held_pipe[0], &held, 1));
  // Taken a little after the holder began its 1500 ms, so a writer that waited properly may
  // measure slightly less. The check in the writers allows 150 ms for that and asks for at least
  // 1350. They get this value through fork, and the steady clock is the same for processes on one
  // machine.
  const auto held_since = std::chrono::steady_clock::now();
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      PosixSystem child_system;
      LibraryStore child(child_system);
      const LibraryStore::SessionHandle child_session = child.OpenSession();
      int failures = 0;
      for (int i = 0; i < kImports; ++i) {
        // Writer and number make each name unique, w2_17 for instance, so no import replaces
        // another and a lost one leaves a gap.
        const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
        const std::string source = "long l_" + name + "\r\n";
        failures += child.ImportAndCompile(child_session, library.c_str(), name.c_str(), 4, "", source.c_str(),
                                           static_cast<std::int32_t>(source.size()), [](const std::string&) {}) != 0;
        // The first import began while the library was held: it waited.
        if (i == 0 && std::chrono::steady_clock::now() - held_since < kHeld - std::chrono::milliseconds(150)) {
          _exit(100);
        }
      }
      // Together with 100 above, the exit codes tell the parent which of the two expectations a
      // writer broke.
      _exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(pid);
  }
  // Readers are not held up by a writer at work.
  const std::vector<std::string> read_while_held = Listed(library);
  // Measured before waitpid, which would add the rest of the holder's sleep.
  const bool read_in_time = std::chrono::steady_clock::now() - held_since < kHeld;
  int holder_status = 0;
  ASSERT_EQ(holder, waitpid(holder, &holder_status, 0));
  EXPECT_EQ(0, WEXITSTATUS(holder_status));
  EXPECT_TRUE(read_in_time);
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "100: a first import did not wait; 1: an import failed";
  }
  EXPECT_THAT(read_while_held, IsEmpty());
  const std::vector<std::string> listed = Listed(library);
  // Four writers with 25 imports each make 100 entries; fewer would mean that one writer's work
  // was overwritten by another's.
  EXPECT_EQ(static_cast<std::size_t>(kWriters * kImports), listed.size());
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kImports; ++i) {
      const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      EXPECT_EQ("long l_" + name + "\r\n", Source(library, name.c_str(), 4));
    }
  }
  // The count that the entry limit rests on is every writer's.
  sqlite3* db = nullptr;
  // Reads the stored count over a connection of its own, beside the store. Writers that each
  // raised an outdated value would leave it below 100 even with all entries present.
  ASSERT_EQ(SQLITE_OK, sqlite3_open(library.c_str(), &db));
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT entry_count FROM library", -1, &statement, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
  EXPECT_EQ(kWriters * kImports, sqlite3_column_int(statement, 0));
  // A statement still open would make sqlite3_close refuse to close the connection.
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// ------------------------------------------------------ allocation faults

// Each operation, with its 1st, 2nd, ... allocation failed until it runs
// with none failed: every failure gives a clear status, frees what it took
// and leaves the library as it was.
TEST_F(Store, EveryOperationSurvivesEachFailedAllocation) {
  ASSERT_TRUE(g_sqlite_counted);
  const std::string pristine = Path("pristine.qxl"), base = Path("base.qxl");
  ASSERT_EQ(0, store.NewLibrary(session, pristine.c_str(), "Demo"));
  ASSERT_EQ(0, Import(pristine, "w_main", 2, kWindowSource));
  ASSERT_EQ(0, Import(pristine, "u_counter", 6, "long il_total\r\n"));
  ASSERT_EQ(0, Import(pristine, "u_counter", 6, "long il_sum\r\n"));  // an earlier version to restore
  ASSERT_EQ(0, store.NewLibrary(session, base.c_str(), ""));
  ASSERT_EQ(0, Import(base, "w_base", 2, Lines({"global type w_base from window", "end type"})));
  // Releases both libraries before their bytes are read, and sets the handle to 0 so that TearDown
  // does not pass the closed one again.
  store.CloseSession(session);
  session = 0;
  const std::string pristine_bytes = ReadBytes(pristine);
  // The working copy is written anew for each run from pristine_bytes, while base.qxl stays as it
  // is and is reached only through the library list.
  const std::string library = Path("work.qxl");
  const std::string fresh = Path("fresh.qxl");
  const std::string lines = "global type w_new from window\r\nend type\r\n";
  const char* list[] = {base.c_str()};

  using Operation = std::function<std::int16_t(LibraryStore&, LibraryStore::SessionHandle)>;
  const auto ignore = [](const std::string&) {};
  const struct {
    const char* name;
    Operation run;
  } operations[] = {
      {"SetLibraries", [&](LibraryStore& s, auto h) { return s.SetLibraries(h, list, 1); }},
      {"SetApplication",
       [&](LibraryStore& s, auto h) { return s.SetApplication(h, "the first application text", "the second one"); }},
      {"NewLibrary", [&](LibraryStore& s, auto h) { return s.NewLibrary(h, fresh.c_str(), "new"); }},
      {"Directory",
       [&](LibraryStore& s, auto h) {
         std::string comments;
         return s.Directory(h, library.c_str(), &comments, [](const LibraryEntry&) {});
       }},
      {"EntryInformation",
       [&](LibraryStore& s, auto h) {
         LibraryEntry entry;
         return s.ReadEntry(h, library.c_str(), "w_main", 2, false, &entry);
       }},
      {"EntryExport",
       [&](LibraryStore& s, auto h) {
         LibraryEntry entry;
         return s.ExportEntry(h, library.c_str(), "w_main", 2, 1000, &entry);
       }},
      {"ImportAndCompile",
       [&](LibraryStore& s, auto h) {
         return s.ImportAndCompile(h, library.c_str(), "w_new", 2, "c", lines.c_str(),
                                   static_cast<std::int32_t>(lines.size()), ignore);
       }},
      {"ImportAndCompile (replacing)",
       [&](LibraryStore& s, auto h) {
         return s.ImportAndCompile(h, library.c_str(), "w_main", 2, "c", lines.c_str(),
                                   static_cast<std::int32_t>(lines.size()), ignore);
       }},
      {"ImportIfUnchanged",
       [&](LibraryStore& s, auto h) {
         // Expects just the source that the pristine library holds, so the run without a failure
         // really stores. The third field keeps the stored comments, which is why null can be
         // passed for them.
         const LibraryFile::Expected expected{false, kWindowSource, true};
         return s.ImportIfUnchanged(h, library.c_str(), "w_main", 2, nullptr, lines.c_str(),
                                    static_cast<std::int32_t>(lines.size()), expected, ignore);
       }},
      {"QueryHierarchy",
       [&](LibraryStore& s, auto h) {
         // w_main's ancestor w_base lives in the other library, so the list has to be set for the
         // query to lead there.
         s.SetLibraries(h, list, 1);
         return s.QueryHierarchy(h, library.c_str(), "w_main", 2, ignore);
       }},
      {"FindCandidateEntries",
       [&](LibraryStore& s, auto h) {
         return s.FindCandidates(h, library.c_str(), "TOTAL", [](const std::string&) { return false; });
       }},
      {"ReadEntries",
       [&](LibraryStore& s, auto h) {
         EntryQuery query;
         query.candidate_text = "TOTAL";
         std::string comments;
         std::int64_t held = 0;
         return s.ReadEntries(h, library.c_str(), query, &comments, &held, [](const EntryView&) { return false; });
       }},
      {"ReadClasses",
       [&](LibraryStore& s, auto h) {
         return s.ReadClasses(h, library.c_str(),
                              [](std::string_view, std::string_view, std::string_view) { return false; });
       }},
      {"DeleteEntry", [&](LibraryStore& s, auto h) { return s.DeleteEntry(h, library.c_str(), "w_main"); }},
      {"RenameEntry",
       [&](LibraryStore& s, auto h) { return s.RenameEntry(h, library.c_str(), "w_main", "w_renamed"); }},
      {"a job",
       [&](LibraryStore& s, auto h) -> std::int16_t {
         // A job that did not begin is not ended. Once it has begun, EndJob is called whether or
         // not the import succeeded, and learns from its last argument which it was. The import's
         // status is returned first, since it is the cause.
         if (const std::int16_t status = s.BeginJob(h, library.c_str(), "a job")) return status;
         const std::int16_t imported = s.ImportAndCompile(h, library.c_str(), "w_new", 2, "c", lines.c_str(),
                                                          static_cast<std::int32_t>(lines.size()), ignore);
         const std::int16_t ended = s.EndJob(h, library.c_str(), imported == 0);
         return imported != 0 ? imported : ended;
       }},
      {"ListJobs", [&](LibraryStore& s, auto h) { return s.ListJobs(h, library.c_str(), [](const JobRecord&) {}); }},
      {"ListVersions",
       [&](LibraryStore& s, auto h) {
         return s.ListVersions(h, library.c_str(), "u_counter", [](const VersionRecord&) {});
       }},
      {"RestoreVersion",
       [&](LibraryStore& s, auto h) { return s.RestoreVersion(h, library.c_str(), "u_counter", 0, ignore); }},
      {"UndoLastJob",
       [&](LibraryStore& s, auto h) {
         std::int32_t undone = 0;
         return s.UndoLastJob(h, library.c_str(), &undone);
       }},
      {"PruneHistory",
       [&](LibraryStore& s, auto h) {
         std::int32_t removed = 0;
         return s.PruneHistory(h, library.c_str(), 0, 0, &removed);
       }},
  };
  for (const auto& operation : operations) {
    SCOPED_TRACE(operation.name);
    // The callback returns true to go on with the next allocation and false to finish. An
    // operation with 40 allocations would run 41 times: 40 with a failure and a last one in which
    // number 41 is never reached.
    const unsigned failing_runs = fixtures::RunFailingEachAllocation([&](unsigned fail_at) {
      // An earlier run may have succeeded in spite of its failed allocation and changed the
      // library, so each run starts from the same bytes and without fresh.qxl.
      WriteBytes(library, pristine_bytes);
      unlink(fresh.c_str());
      PosixSystem fault_system;
      std::int16_t status = 0;
      bool failed = false;
      // Taken right before the block in which the store, the session and the operation live. At
      // its end they are all destroyed, so any difference is a block that was not given back.
      const long live_before = ProcessAllocationFaults::LiveBlocks();
      {
        LibraryStore fault_store(fault_system);
        const LibraryStore::SessionHandle handle = fault_store.OpenSession();
        // Armed after the store and the session exist, so number 1 belongs to the guarded
        // operation and not to the setup.
        ProcessAllocationFaults faults(fail_at);
        // operator new reports a refusal by throwing, and nothing in this test catches it; the
        // operation runs inside Guard so that the failure comes back as a status.
        status = fault_store.Guard(handle, [&] { return operation.run(fault_store, handle); });
        failed = faults.failed();
        // Closing the session and the checks that follow allocate and free as well, and must not
        // meet a refusal meant for the operation.
        faults.StopFailing();
        fault_store.CloseSession(handle);
      }
      EXPECT_EQ(0, ProcessAllocationFaults::LiveBlocks() - live_before) << "blocks the operation left";
      // No refusal means that fail_at has gone past the last allocation, so this was an
      // undisturbed run: it must succeed, and it ends the loop.
      if (!failed) {
        EXPECT_EQ(0, status) << "with no allocation failed";
        return false;
      }
      // A status of 0 is accepted although an allocation was refused, as the work can sometimes be
      // done without that block. With another status, both the library and the file to be created
      // must be as before the run.
      if (status != 0) {
        EXPECT_EQ(QXTAVI_STATUS_OUT_OF_MEMORY, status);
        EXPECT_EQ(pristine_bytes, ReadBytes(library));
        EXPECT_EQ("<missing>", ReadBytes(fresh));
      }
      // Stops at the first failed check rather than report it again for the remaining allocations.
      // HasFailure covers the whole test, so the operations after it end after one failing run
      // too.
      return !HasFailure();
    });
    // At least one run must have met a refusal; otherwise the faults did not reach the operation
    // and the checks above proved nothing.
    EXPECT_GT(failing_runs, 0u);
  }
}

}  // namespace
