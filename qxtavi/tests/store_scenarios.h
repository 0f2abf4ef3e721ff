// The store's scenarios, written once and run three ways: on the store's
// portable core natively (qxtavi_store_tests), through qxtavi.dll under Wine
// and against the test double that tavimgr's tests load in its place
// (qxtavi_dll_tests). So the double is a checked contract: each scenario
// row says what the double deliberately does less, each check says what it
// needs, and on the double a check is passed over only where its row says so
// (and named in the test's output); everything else must hold of the double
// as of the store.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "qxtavi.h"
#include "testing/fixtures/source_text.h"

namespace store_scenarios {

// What a scenario drives: the store's operations as its API has them, in one
// session at a time, on libraries in a folder of the test's own.
class StoreUnderTest {
 public:
  virtual ~StoreUnderTest() = default;

  // A file in the test's folder.
  virtual std::string Path(const std::string& name) const = 0;
  virtual std::vector<std::string> FilesInFolder() const = 0;
  // A file's bytes, "<missing>" when there is none.
  virtual std::string ReadBytes(const std::string& path) const = 0;
  virtual void WriteBytes(const std::string& path, const std::string& bytes) const = 0;
  virtual void MakeFolder(const std::string& path) const = 0;
  // As the user would make a file read-only: its mode bits, or its attribute.
  virtual void SetReadOnly(const std::string& path, bool read_only) const = 0;

  // Closes the session, so the store lets go of its files, and opens another.
  virtual void ReopenSession() = 0;
  // The session the operations below run in; another one, made the current
  // one; a session closed (the current one stays current).
  virtual std::uint32_t Session() const = 0;
  virtual void UseSession(std::uint32_t session) = 0;
  virtual std::uint32_t OpenSession() = 0;
  virtual std::int16_t CloseSession(std::uint32_t session) = 0;
  virtual std::int16_t SetApplication(const std::string& first, const std::string& second) = 0;
  // The store's clock, in seconds since 1970; natively it is the test's, and
  // moves on a minute when time is let pass.
  virtual std::int64_t Now() const = 0;
  virtual void LetTimePass() = 0;
  virtual std::string ErrorText() = 0;
  virtual std::int16_t NewLibrary(const std::string& library, const std::string& comments) = 0;
  // The compile's messages go to `messages`, in order.
  virtual std::int16_t Import(const std::string& library, const std::string& entry, std::int32_t type,
                              const std::string& source, const std::string& comments,
                              std::vector<std::string>* messages) = 0;
  // Each entry as "name/type/comments/size/time stamp".
  virtual std::int16_t Directory(const std::string& library, std::string* comments,
                                 std::vector<std::string>* entries) = 0;
  virtual std::int16_t Information(const std::string& library, const std::string& entry, std::int32_t type,
                                   std::string* comments, std::int32_t* source_size) = 0;
  virtual std::int16_t Export(const std::string& library, const std::string& entry, std::int32_t type,
                              std::int32_t room, std::string* source) = 0;
  virtual std::int16_t SetLibraries(const std::vector<std::string>& libraries) = 0;
  virtual std::int16_t Hierarchy(const std::string& library, const std::string& entry, std::int32_t type,
                                 std::vector<std::string>* names) = 0;
  virtual std::int16_t Candidates(const std::string& library, const std::string& text,
                                  std::vector<std::string>* names) = 0;
  virtual std::int16_t Delete(const std::string& library, const std::string& entry) = 0;
  virtual std::int16_t Rename(const std::string& library, const std::string& from, const std::string& to) = 0;
};

// What the double deliberately does less than the store. A check names what
// it needs; a scenario row names what the double lacks of it.
enum DoubleLacks : unsigned {
  kLacksNothing = 0,
  kErrorTexts = 1u << 0,  // its error text is the one the test scripts: none here
  kFiles = 1u << 1,       // it keeps libraries in memory: it makes, reads and refuses no file
  kCompiler = 1u << 2,    // it compiles nothing: every import is stored, with no message
  kRefusals = 1u << 3,    // it refuses no name in use, bad name or entry beyond the last
  kIndex = 1u << 4,       // every entry of a library is a candidate; no text is too short
  kClasses = 1u << 5,     // a hierarchy is the names the test scripts: none here
  kSessions = 1u << 6,    // it keeps no sessions: every handle is open
  kListing = 1u << 7,     // it lists entries as added, names as first spelled, comments as given, no times
};

inline std::string LackedText(unsigned lacks) {
  const struct {
    unsigned lack;
    const char* text;
  } texts[] = {
      {kErrorTexts, "error texts (the double's are scripted)"},
      {kFiles, "files (the double keeps its libraries in memory)"},
      {kCompiler, "compiles (the double stores every import)"},
      {kRefusals, "refusals (the double refuses no name in use, bad name or full library)"},
      {kIndex, "the index (every entry is the double's candidate)"},
      {kClasses, "hierarchies (the double's are scripted)"},
      {kSessions, "sessions (every handle is open to the double)"},
      {kListing, "the directory's order, spellings, comments and times (the double's are as added)"},
  };
  std::string listed;
  for (const auto& text : texts) {
    if ((lacks & text.lack) != 0) listed += (listed.empty() ? "" : ", ") + std::string(text.text);
  }
  return listed;
}

// The checks of one scenario's run.
class Checks {
 public:
  Checks(bool on_double, unsigned double_lacks) : on_double_(on_double), double_lacks_(double_lacks) {}
  Checks(const Checks&) = delete;
  Checks& operator=(const Checks&) = delete;
  // The row's word for the double stands: each lack it names was needed by
  // some check, and what was passed over is said.
  ~Checks() {
    if (!on_double_) return;
    if (used_ != double_lacks_) {
      ADD_FAILURE() << "the row says the double lacks " << LackedText(double_lacks_ & ~used_)
                    << ", but no check needs it";
    }
    if (!passed_over_.empty()) {
      std::printf("[ double   ] passed over %zu checks that need %s\n", passed_over_.size(), LackedText(used_).c_str());
    }
  }

  // Expects `seen` to match, unless it needs what the double lacks. Given
  // a step to take (a callable), takes it only when the check is made: a
  // step that the store refuses and the double would carry out is not
  // taken on the double, so what follows holds of both.
  template <typename T, typename Matcher>
  void That(unsigned needs, const std::string& what, const T& seen, const Matcher& matcher) {
    if (PassedOver(needs, what)) return;
    if constexpr (std::is_invocable_v<const T&>) {
      EXPECT_THAT(seen(), matcher) << what;
    } else {
      EXPECT_THAT(seen, matcher) << what;
    }
  }
  // Whether a step that needs `needs` is taken.
  bool Takes(unsigned needs, const std::string& what) { return !PassedOver(needs, what); }

 private:
  bool PassedOver(unsigned needs, const std::string& what) {
    if (!on_double_ || (needs & double_lacks_) == 0) return false;
    used_ |= needs & double_lacks_;
    passed_over_.push_back(what);
    return true;
  }

  bool on_double_;
  unsigned double_lacks_;
  unsigned used_ = 0;
  std::vector<std::string> passed_over_;
};

struct Scenario {
  const char* name;  // a test name
  unsigned double_lacks;
  void (*run)(StoreUnderTest& store, Checks& check);
};

inline std::ostream& operator<<(std::ostream& out, const Scenario& scenario) { return out << scenario.name; }

// Runs SQL on a library file directly, as another program would.
inline void RunSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  char* message = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message))
      << (message ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// A window that inherits from w_base.
inline const std::string kWindow =
    fixtures::Lines({"forward", "global type w_main from w_base", "end type", "end forward", "",
                     "global type w_main from w_base", "end type", "event open;x = 1", "end event"});

// ------------------------------------------------------------ the scenarios

inline void CompileProblemsAreReportedByLineAndNothingIsStored(StoreUnderTest& s, Checks& c) {
  const std::string library = s.Path("app.qxl");
  ASSERT_EQ(0, s.NewLibrary(library, ""));
  std::vector<std::string> messages;
  ASSERT_EQ(0, s.Import(library, "w_main", 2, kWindow, "", &messages));
  const std::string before = s.ReadBytes(library);
  const struct {
    const char* what;
    std::string source;
    std::vector<std::string> messages;
    const char* text;
  } cases[] = {
      {"a script closed by the wrong end",
       fixtures::Lines({"event open;", "end on", "x"}),
       {"line 2: end on cannot close the event script begun at line 1 (it needs end event)",
        "line 1: the event script begun here is not closed (end event missing)"},
       "Compile of w_main failed: 2 problems"},
      {"a script begun inside another",
       fixtures::Lines(
           {"global type w_main from window", "end type", "event open;", "x = 1", "on w_main.create", "end event"}),
       {"line 5: an on script begins inside the event script begun at line 3 (end event missing)",
        "line 6: end event cannot close the on script begun at line 5 (it needs end on)",
        "line 5: the on script begun here is not closed (end on missing)"},
       "Compile of w_main failed: 3 problems"},
      {"an empty source", "", {"line 1: the source text is empty"}, "Compile of w_main failed: 1 problem"},
  };
  for (const auto& problem : cases) {
    SCOPED_TRACE(problem.what);
    c.That(
        kCompiler, "the import's status", [&] { return s.Import(library, "w_main", 2, problem.source, "", &messages); },
        Eq(QXTAVI_STATUS_COMPILE_FAILED));
    c.That(kCompiler, "the compile's messages", messages, Eq(problem.messages));
    c.That(kCompiler | kErrorTexts, "the error text", s.ErrorText(), Eq(problem.text));
    c.That(kLacksNothing, "the library's bytes", s.ReadBytes(library) == before, true);
  }
  std::string source;
  c.That(kLacksNothing, "the entry's export", s.Export(library, "w_main", 2, 1000, &source), Eq(0));
  c.That(kLacksNothing, "the entry as it was", source, Eq(kWindow));
  c.That(kFiles, "the folder", s.FilesInFolder(), ElementsAre("app.qxl"));
}

// Hierarchies name the ancestors the session's libraries hold, and the
// ancestor named last, passing over libraries that are missing or broken.
inline void HierarchiesReachIntoTheSessionsLibraries(StoreUnderTest& s, Checks& c) {
  const std::string app = s.Path("app.qxl"), base = s.Path("base.qxl"), root = s.Path("root.qxl");
  const std::string missing = s.Path("missing.qxl"), broken = s.Path("broken.qxl");
  std::vector<std::string> names;
  for (const std::string& library : {app, base, root}) ASSERT_EQ(0, s.NewLibrary(library, ""));
  ASSERT_EQ(0, s.Import(app, "w_main", 2, kWindow, "", &names));
  ASSERT_EQ(0,
            s.Import(base, "w_base", 2, fixtures::Lines({"global type w_base from w_root", "end type"}), "", &names));
  ASSERT_EQ(0,
            s.Import(root, "w_root", 2, fixtures::Lines({"global type w_root from window", "end type"}), "", &names));
  if (c.Takes(kFiles, "a broken library")) s.WriteBytes(broken, "MZ");
  // w_base's library is not among the session's: it is named, and no further.
  c.That(kLacksNothing, "with no libraries", s.Hierarchy(app, "w_main", 2, &names), Eq(0));
  c.That(kClasses, "with no libraries: the names", names, ElementsAre("w_main", "w_base"));
  ASSERT_EQ(0, s.SetLibraries({missing, broken, base, root}));
  c.That(kLacksNothing, "with four libraries", s.Hierarchy(app, "w_main", 2, &names), Eq(0));
  c.That(kClasses, "with four libraries: the names", names, ElementsAre("w_main", "w_base", "w_root", "window"));
  ASSERT_EQ(0, s.SetLibraries({missing, broken, base}));
  c.That(kLacksNothing, "without root.qxl", s.Hierarchy(app, "w_main", 2, &names), Eq(0));
  c.That(kClasses, "without root.qxl: the names", names, ElementsAre("w_main", "w_base", "w_root"));
  c.That(kClasses, "of another type", s.Hierarchy(app, "w_main", 1, &names), Eq(QXTAVI_STATUS_NO_SUCH_ENTRY));
  c.That(kLacksNothing, "of another type: the names", names, IsEmpty());
  // Types above 10 reach the store as 0.
  ASSERT_EQ(
      0, s.Import(app, "u_plugin", 12, fixtures::Lines({"global type u_plugin from w_main", "end type"}), "", &names));
  c.That(kClasses, "of a type above 10", s.Hierarchy(app, "u_plugin", 0, &names), Eq(0));
  c.That(kClasses, "of a type above 10: the names", names, ElementsAre("u_plugin", "w_main", "w_base", "w_root"));
}

// A name is a key: one entry per name, whatever its type or the spelling of
// its letters; renames and deletes change one entry each, and the index
// with it.
inline void NamesAreKeysAndRenamesAndDeletesChangeOneEntryEach(StoreUnderTest& s, Checks& c) {
  const std::string library = s.Path("app.qxl");
  std::vector<std::string> messages, names, listed;
  ASSERT_EQ(0, s.NewLibrary(library, ""));
  ASSERT_EQ(0, s.Import(library, "w_main", 2, kWindow, "", &messages));
  ASSERT_EQ(0, s.Import(library, "u_counter", 6, "long il_total // TOTAL count\r\n", "", &messages));
  const std::string before = s.ReadBytes(library);
  c.That(
      kRefusals, "another type under a name in use",
      [&] { return s.Import(library, "W_Main", 3, "x\r\n", "", &messages); }, Eq(QXTAVI_STATUS_TYPE_CONFLICT));
  c.That(kRefusals | kErrorTexts, "another type under a name in use: the text", s.ErrorText(),
         Eq("Cannot import W_Main of type 3: library " + library +
            " has an entry of that name of type 2 (names are keys)"));
  c.That(kLacksNothing, "another type under a name in use: the bytes", s.ReadBytes(library) == before, true);
  c.That(kLacksNothing, "candidates", s.Candidates(library, "Total", &names), Eq(0));
  c.That(kIndex, "candidates: the names", names, ElementsAre("u_counter"));
  c.That(kIndex, "a text too short", s.Candidates(library, "to", &names), Eq(QXTAVI_STATUS_TEXT_TOO_SHORT));

  c.That(kLacksNothing, "a rename", s.Rename(library, "U_COUNTER", "u_tally"), Eq(0));
  c.That(
      kRefusals, "a rename onto a name in use", [&] { return s.Rename(library, "u_tally", "w_MAIN"); },
      Eq(QXTAVI_STATUS_ENTRY_EXISTS));
  c.That(kRefusals | kErrorTexts, "a rename onto a name in use: the text", s.ErrorText(),
         Eq("Cannot rename u_tally: library " + library + " has an entry w_MAIN already"));
  c.That(kLacksNothing, "a rename of a name gone", s.Rename(library, "u_counter", "u_x"),
         Eq(QXTAVI_STATUS_NO_SUCH_ENTRY));
  c.That(kErrorTexts, "a rename of a name gone: the text", s.ErrorText(),
         Eq("Library " + library + " has no entry u_counter"));
  c.That(kLacksNothing, "a rename to a new spelling", s.Rename(library, "u_tally", "U_Tally"), Eq(0));
  c.That(
      kRefusals, "a rename to a bad name", [&] { return s.Rename(library, "w_main", "two words"); },
      Eq(QXTAVI_STATUS_BAD_ENTRY_NAME));
  c.That(kLacksNothing, "a rename of the window", s.Rename(library, "W_MAIN", "w_frame"), Eq(0));
  std::string source;
  c.That(kLacksNothing, "the renamed entry", s.Export(library, "w_frame", 2, 1000, &source), Eq(0));
  c.That(kLacksNothing, "the renamed entry's source", source, Eq(kWindow));

  c.That(kLacksNothing, "a delete", s.Delete(library, "W_FRAME"), Eq(0));
  c.That(kLacksNothing, "a delete of a name gone", s.Delete(library, "w_frame"), Eq(QXTAVI_STATUS_NO_SUCH_ENTRY));
  c.That(kErrorTexts, "a delete of a name gone: the text", s.ErrorText(),
         Eq("Library " + library + " has no entry w_frame"));
  std::string comments;
  c.That(kLacksNothing, "the directory", s.Directory(library, &comments, &listed), Eq(0));
  c.That(kLacksNothing, "the directory's entries", listed, ElementsAre(StartsWith("U_Tally/6/")));
  c.That(kLacksNothing, "candidates after the rename", s.Candidates(library, "total", &names), Eq(0));
  c.That(kLacksNothing, "candidates after the rename: the names", names, ElementsAre("U_Tally"));
  c.That(kLacksNothing, "candidates of the deleted entry", s.Candidates(library, "open;", &names), Eq(0));
  c.That(kIndex, "candidates of the deleted entry: the names", names, IsEmpty());
  // The name comes back with another type.
  c.That(kLacksNothing, "the name again, with another type", s.Import(library, "w_frame", 3, "x\r\n", "", &messages),
         Eq(0));
}

// Files that are not whole libraries of ours are refused by every operation
// and left as they were.
inline void FilesThatAreNotWholeLibrariesOfOursAreRefusedByEveryOperation(StoreUnderTest& s, Checks& c) {
  const std::string good = s.Path("good.qxl");
  std::vector<std::string> texts;
  ASSERT_EQ(0, s.NewLibrary(good, "Demo"));
  ASSERT_EQ(0, s.Import(good, "w_main", 2, kWindow, "", &texts));
  s.ReopenSession();  // the files are closed
  const std::string bytes = s.ReadBytes(good);
  if (c.Takes(kFiles, "the files that are not whole libraries")) {
    const auto copy = [&](const char* name, const std::string& changed, const char* sql = nullptr) {
      s.WriteBytes(s.Path(name), changed);
      if (sql != nullptr) RunSql(s.Path(name), sql);
    };
    // The header's free-page list and page count, past the file's end:
    // SQLite would take them on trust until a writer used them.
    const auto damaged_header = [&](std::size_t offset) {
      std::string damaged = bytes;
      damaged.replace(offset, 4, "\x00\x01\x00\x00", 4);
      if (offset == 32) damaged.replace(36, 4, "\x00\x00\x00\x01", 4);
      return damaged;
    };
    std::string scrambled = bytes;
    for (std::size_t i = 100; i < 4096; ++i) scrambled[i] = static_cast<char>(i * 7);
    copy("cut.qxl", bytes.substr(0, bytes.size() / 2));
    copy("scrambled.qxl", scrambled);
    copy("foreign.qxl", std::string("MZ\x90\0\3\0\0\0", 8));
    copy("empty.qxl", "");
    copy("other.qxl", "", "CREATE TABLE t (x)");
    copy("other_application.qxl", "", "CREATE TABLE t (x); PRAGMA application_id = 7");
    copy("later.qxl", bytes, "PRAGMA user_version = 7");
    copy("tables.qxl", bytes, "DROP TABLE entry_source");
    copy("free_list.qxl", damaged_header(32));
    copy("page_count.qxl", damaged_header(28));
    s.MakeFolder(s.Path("folder.qxl"));
  }
  const struct {
    const char* name;
    std::int16_t status;  // of the operations that tell libraries apart
    std::string text;     // after the path
    bool whole_text;      // or the text's beginning
    unsigned needs;
  } cases[] = {
      {"missing.qxl", QXTAVI_STATUS_LIBRARY_MISSING, " does not exist", true, kLacksNothing},
      {"cut.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED, " is damaged: database disk image is malformed", true, kFiles},
      {"scrambled.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED, " is damaged: ", false, kFiles},
      {"tables.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED, " is damaged: its tables are missing", true, kFiles},
      {"free_list.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED, " is damaged: its header's free-page list starts at page 65536",
       false, kFiles},
      {"page_count.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED, " is damaged: ", false, kFiles},
      {"foreign.qxl", QXTAVI_STATUS_NOT_A_LIBRARY, " is not a library file", true, kFiles},
      {"empty.qxl", QXTAVI_STATUS_NOT_A_LIBRARY, " is not a library file", true, kFiles},
      {"other.qxl", QXTAVI_STATUS_NOT_A_LIBRARY, " is not a library file", true, kFiles},
      {"other_application.qxl", QXTAVI_STATUS_NOT_A_LIBRARY, " is not a library file", true, kFiles},
      {"later.qxl", QXTAVI_STATUS_NOT_A_LIBRARY, " is not a library file (format version 7)", true, kFiles},
      {"folder.qxl", QXTAVI_STATUS_NOT_A_LIBRARY, " is not a library file (it is a folder)", true, kFiles},
  };
  for (const auto& file : cases) {
    SCOPED_TRACE(file.name);
    const std::string path = s.Path(file.name);
    const std::string text = (file.text.find(" is not") == 0 ? path : "Library " + path) + file.text;
    const auto text_is = [&]() -> ::testing::Matcher<std::string> {
      if (file.whole_text) return Eq(text);
      return StartsWith(text);
    };
    const std::string before = s.ReadBytes(path);
    std::string comments = "untouched";
    std::vector<std::string> listed;
    c.That(kLacksNothing, "the directory", s.Directory(path, &comments, &listed), Eq(QXTAVI_STATUS_LIBRARY_MISSING));
    c.That(kErrorTexts, "the directory's text", s.ErrorText(), text_is());
    c.That(kLacksNothing, "the directory's comments", comments, Eq("untouched"));
    c.That(kLacksNothing, "the directory's entries", listed, IsEmpty());
    std::vector<std::string> names;
    c.That(kFiles, "the hierarchy", s.Hierarchy(path, "w_main", 2, &names), Eq(QXTAVI_STATUS_LIBRARY_MISSING));
    c.That(kErrorTexts, "the hierarchy's text", s.ErrorText(), text_is());
    c.That(kLacksNothing, "the hierarchy's names", names, IsEmpty());
    std::int32_t size = 0;
    c.That(kFiles, "the entry's information", s.Information(path, "w_main", 2, &comments, &size), Eq(file.status));
    std::string source;
    c.That(kFiles, "the entry's export", s.Export(path, "w_main", 2, 512, &source), Eq(file.status));
    c.That(kFiles, "an import", s.Import(path, "w_main", 2, kWindow, "", &texts), Eq(file.status));
    c.That(kErrorTexts, "the import's text", s.ErrorText(), text_is());
    c.That(kLacksNothing, "the import's messages", texts, IsEmpty());
    c.That(kFiles, "a delete", s.Delete(path, "w_main"), Eq(file.status));
    c.That(kFiles, "a rename", s.Rename(path, "w_main", "w_other"), Eq(file.status));
    c.That(file.needs, "the candidates", s.Candidates(path, "open", &names), Eq(file.status));
    c.That(kLacksNothing, "the file's bytes", s.ReadBytes(path) == before, true);
  }
  // An empty file is what a killed creation leaves: a new library takes it
  // over; another file it does not.
  c.That(kLacksNothing, "a library made in an empty file", s.NewLibrary(s.Path("empty.qxl"), ""), Eq(0));
  c.That(
      kFiles, "a library made over another file", [&] { return s.NewLibrary(s.Path("foreign.qxl"), ""); },
      Eq(QXTAVI_STATUS_LIBRARY_EXISTS));
}

// The entries are made with SQLite directly: 32767 imports one by one would
// take minutes.
inline void TheEntryBeyondTheLastOneALibraryCanHoldIsRefused(StoreUnderTest& s, Checks& c) {
  const std::string library = s.Path("full.qxl");
  std::vector<std::string> messages, listed;
  ASSERT_EQ(0, s.NewLibrary(library, ""));
  ASSERT_EQ(0, s.Import(library, "w_main", 2, kWindow, "", &messages));
  s.ReopenSession();
  if (c.Takes(kFiles, "a library filled by SQL")) {
    RunSql(library, "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(QXTAVI_MAX_ENTRIES) +
                        ") INSERT INTO entry (id, name, type, time_stamp, comments, source_size)"
                        " SELECT i, 'e' || i, 4, 0, x'', 0 FROM n;"
                        " INSERT INTO entry_source (id, source) SELECT id, x'' FROM entry WHERE id > 1;"
                        " UPDATE library SET entry_count = (SELECT count(*) FROM entry)");
  }
  const std::string before = s.ReadBytes(library);
  c.That(
      kFiles, "one more", [&] { return s.Import(library, "w_one_more", 2, kWindow, "", &messages); },
      Eq(QXTAVI_STATUS_LIBRARY_FULL));
  c.That(kFiles | kErrorTexts, "one more: the text", s.ErrorText(),
         Eq("Cannot import w_one_more: library " + library + " holds 32767 entries, as many as a library can"));
  c.That(kFiles, "one more: the bytes", s.ReadBytes(library) == before, true);
  std::string comments;
  c.That(kLacksNothing, "the directory", s.Directory(library, &comments, &listed), Eq(0));
  c.That(kFiles, "the directory's entries", listed, SizeIs(QXTAVI_MAX_ENTRIES));
  c.That(kLacksNothing, "replacing one is no new entry", s.Import(library, "W_MAIN", 2, kWindow, "", &messages), Eq(0));
  c.That(kFiles, "a delete", s.Delete(library, "e77"), Eq(0));
  c.That(kLacksNothing, "one more after the delete", s.Import(library, "w_one_more", 2, kWindow, "", &messages), Eq(0));
  c.That(kFiles, "two more", s.Import(library, "w_two_more", 2, kWindow, "", &messages),
         Eq(QXTAVI_STATUS_LIBRARY_FULL));
}

// A read-only file is refused by every write at once, read as before and
// left as it was. (Read-only folders: natively, and in
// tools/store-processes.sh under Wine, which sets no attribute on a folder.)
inline void ReadOnlyFilesAreRefusedAtOnceAndLeftAsTheyWere(StoreUnderTest& s, Checks& c) {
  const std::string library = s.Path("app.qxl");
  std::vector<std::string> messages, listed;
  ASSERT_EQ(0, s.NewLibrary(library, "Demo"));
  ASSERT_EQ(0, s.Import(library, "w_main", 2, kWindow, "", &messages));
  const std::string before = s.ReadBytes(library);
  const bool made_read_only = c.Takes(kFiles, "the file made read-only");
  if (made_read_only) s.SetReadOnly(library, true);
  c.That(
      kFiles, "an import", [&] { return s.Import(library, "w_other", 2, kWindow, "", &messages); },
      Eq(QXTAVI_STATUS_READ_ONLY));
  c.That(kFiles | kErrorTexts, "the import's text", s.ErrorText(),
         Eq("Cannot write library " + library + ": the file is read-only"));
  c.That(
      kFiles, "a delete", [&] { return s.Delete(library, "w_main"); }, Eq(QXTAVI_STATUS_READ_ONLY));
  c.That(
      kFiles, "a rename", [&] { return s.Rename(library, "w_main", "w_x"); }, Eq(QXTAVI_STATUS_READ_ONLY));
  std::string comments;
  c.That(kLacksNothing, "reading goes on", s.Directory(library, &comments, &listed), Eq(0));
  c.That(kLacksNothing, "reading goes on: the entries", listed, ElementsAre(StartsWith("w_main/2/")));
  if (made_read_only) s.SetReadOnly(library, false);
  c.That(kLacksNothing, "the bytes", s.ReadBytes(library) == before, true);
  c.That(kFiles, "the folder", s.FilesInFolder(), ElementsAre("app.qxl"));
  c.That(kLacksNothing, "an import once it is writable", s.Import(library, "w_other", 2, kWindow, "", &messages),
         Eq(0));
}

// Sessions are distinct; a closed one asks to be replaced and refuses the
// rest. Failures belong to their session, and a success leaves the latest
// failure's text.
inline void SessionsAreDistinctAndAClosedOneAsksToBeReplaced(StoreUnderTest& s, Checks& c) {
  const std::uint32_t first = s.Session();
  const std::uint32_t other = s.OpenSession();
  const std::string library = s.Path("app.qxl");
  c.That(kLacksNothing, "another session", other != first, true);
  c.That(kLacksNothing, "its libraries", s.SetLibraries({s.Path("a.qxl"), s.Path("b.qxl")}), Eq(0));
  c.That(kLacksNothing, "its application", s.SetApplication("first", "second"), Eq(0));
  c.That(kLacksNothing, "closed", s.CloseSession(other), Eq(0));
  c.That(kSessions, "closed again", s.CloseSession(other), Eq(QXTAVI_STATUS_NOT_A_SESSION));
  c.That(kSessions, "libraries for a closed session", s.SetLibraries({s.Path("a.qxl")}),
         Eq(QXTAVI_STATUS_REPLACE_SESSION));
  c.That(kSessions, "an application for a closed session", s.SetApplication("", ""), Eq(QXTAVI_STATUS_NOT_A_SESSION));
  c.That(
      kSessions, "a library made in a closed session", [&] { return s.NewLibrary(library, ""); },
      Eq(QXTAVI_STATUS_NOT_A_SESSION));
  c.That(kSessions, "a delete in a closed session", s.Delete(library, "w"), Eq(QXTAVI_STATUS_NOT_A_SESSION));
  c.That(kSessions | kErrorTexts, "a closed session's text", s.ErrorText(), Eq("Not an open session"));

  s.UseSession(first);
  std::vector<std::string> messages;
  const std::string bad_name =
      "\"two words\" is not a valid entry name (1 to 255 bytes, no spaces, no control characters)";
  ASSERT_EQ(0, s.NewLibrary(library, ""));
  c.That(
      kRefusals, "a bad name", [&] { return s.Import(library, "two words", 2, "x\r\n", "", &messages); },
      Eq(QXTAVI_STATUS_BAD_ENTRY_NAME));
  c.That(kRefusals | kErrorTexts, "a bad name: the text", s.ErrorText(), Eq(bad_name));
  c.That(kLacksNothing, "an import", s.Import(library, "w", 2, "x\r\n", "", &messages), Eq(0));
  c.That(kRefusals | kErrorTexts, "the text after a success", s.ErrorText(), Eq(bad_name));
  c.That(
      kRefusals, "a name too long", [&] { return s.Import(library, std::string(256, 'n'), 2, "x\r\n", "", &messages); },
      Eq(QXTAVI_STATUS_BAD_ENTRY_NAME));
  c.That(
      kRefusals, "no library name", [&] { return s.NewLibrary("", ""); }, Eq(QXTAVI_STATUS_BAD_ARGUMENT));
  c.That(kRefusals | kErrorTexts, "no library name: the text", s.ErrorText(), Eq("No library name"));
}

// The time stamp at the end of a directory line.
inline std::int64_t StampOf(const std::string& listed) { return std::stoll(listed.substr(listed.rfind('/') + 1)); }

// A library is one SQLite file; entries are imported, listed in name order
// and exported by a name of any spelling, a later import of a name replacing
// the entry.
inline void ALibraryIsOneFileOfEntriesKeyedByName(StoreUnderTest& s, Checks& c) {
  const std::string library = s.Path("app.qxl");
  const std::string source = fixtures::Lines({"global type w_main from window", "end type"});
  std::vector<std::string> messages, listed;
  ASSERT_EQ(0, s.NewLibrary(library, "Demo\r\nobjects"));
  c.That(
      kRefusals, "the library again", [&] { return s.NewLibrary(library, "again"); }, Eq(QXTAVI_STATUS_LIBRARY_EXISTS));
  c.That(kRefusals | kErrorTexts, "the library again: the text", s.ErrorText(), Eq(library + " exists already"));
  c.That(kFiles, "the file", s.ReadBytes(library), StartsWith(std::string("SQLite format 3\0", 16)));
  c.That(kLacksNothing, "an import", s.Import(library, "w_main", 2, source, "first", &messages), Eq(0));
  c.That(kLacksNothing, "an import: its messages", messages, IsEmpty());
  s.LetTimePass();
  const std::int64_t before = s.Now();
  c.That(kLacksNothing, "the name again", s.Import(library, "W_MAIN", 2, source + "\r\n", "Main\nwindow", &messages),
         Eq(0));
  c.That(kLacksNothing, "another entry", s.Import(library, "u_Counter", 6, "x\r\n", "", &messages), Eq(0));
  const std::int64_t after = s.Now();

  std::string comments;
  c.That(kLacksNothing, "the directory", s.Directory(library, &comments, &listed), Eq(0));
  c.That(kListing, "the directory's comments", comments, Eq("Demo objects"));
  c.That(kListing, "the directory's entries", listed,
         ElementsAre(StartsWith("u_Counter/6//3/"), StartsWith("W_MAIN/2/Main window/44/")));
  for (const std::string& line : listed) {
    c.That(kListing, "the time stamp of " + line, StampOf(line),
           ::testing::AllOf(::testing::Ge(before), ::testing::Le(after)));
  }
  std::int32_t size = 0;
  c.That(kLacksNothing, "the entry's information", s.Information(library, "w_Main", 2, &comments, &size), Eq(0));
  c.That(kListing, "the entry's comments", comments, Eq("Main window"));
  c.That(kLacksNothing, "the entry's size", size, Eq(44));
  std::string exported;
  c.That(kLacksNothing, "the export", s.Export(library, "w_main", 2, 44, &exported), Eq(0));
  c.That(kLacksNothing, "the export's source", exported, Eq(source + "\r\n"));
  c.That(kRefusals, "an export into too small a buffer", s.Export(library, "w_main", 2, 3, &exported),
         Eq(QXTAVI_STATUS_BAD_ARGUMENT));
  c.That(kRefusals | kErrorTexts, "an export into too small a buffer: the text", s.ErrorText(),
         Eq("A buffer of 3 bytes cannot hold the 44 bytes of entry w_main"));
  c.That(kLacksNothing, "another type", s.Information(library, "w_main", 4, &comments, &size),
         Eq(QXTAVI_STATUS_NO_SUCH_ENTRY));
  c.That(kErrorTexts, "another type: the text", s.ErrorText(),
         Eq("Library " + library + " has no entry w_main of type 4"));
  c.That(kLacksNothing, "another name", s.Export(library, "w_other", 2, 100, &exported),
         Eq(QXTAVI_STATUS_NO_SUCH_ENTRY));
  c.That(kFiles, "the folder", s.FilesInFolder(), ElementsAre("app.qxl"));  // no journal stays
}

inline const Scenario kScenarios[] = {
    {"ALibraryIsOneFileOfEntriesKeyedByName", kRefusals | kErrorTexts | kFiles | kListing,
     ALibraryIsOneFileOfEntriesKeyedByName},
    {"CompileProblemsAreReportedByLineAndNothingIsStored", kCompiler | kErrorTexts | kFiles,
     CompileProblemsAreReportedByLineAndNothingIsStored},
    {"HierarchiesReachIntoTheSessionsLibraries", kClasses | kFiles, HierarchiesReachIntoTheSessionsLibraries},
    {"NamesAreKeysAndRenamesAndDeletesChangeOneEntryEach", kRefusals | kErrorTexts | kIndex,
     NamesAreKeysAndRenamesAndDeletesChangeOneEntryEach},
    {"FilesThatAreNotWholeLibrariesOfOursAreRefusedByEveryOperation", kFiles | kErrorTexts,
     FilesThatAreNotWholeLibrariesOfOursAreRefusedByEveryOperation},
    {"TheEntryBeyondTheLastOneALibraryCanHoldIsRefused", kFiles | kErrorTexts,
     TheEntryBeyondTheLastOneALibraryCanHoldIsRefused},
    {"ReadOnlyFilesAreRefusedAtOnceAndLeftAsTheyWere", kFiles | kErrorTexts,
     ReadOnlyFilesAreRefusedAtOnceAndLeftAsTheyWere},
    {"SessionsAreDistinctAndAClosedOneAsksToBeReplaced", kSessions | kRefusals | kErrorTexts,
     SessionsAreDistinctAndAClosedOneAsksToBeReplaced},
};

inline std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }

}  // namespace store_scenarios
