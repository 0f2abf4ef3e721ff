// The history that the store keeps of every entry, natively over real files:
// each write's previous version and job, jobs held in one transaction, undo
// of a whole job (and a writer killed inside one), restore, prune, and a
// library of the previous format read as it is and brought forward.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qxtavi.h"
#include "qxtavi/core/library_store.h"
#include "qxtavi/tests/store_test_files.h"
#include "testing/fixtures/source_text.h"

namespace {

using namespace qxtavi;
using fixtures::Lines;
using qxtavi_test::PosixSystem;
using qxtavi_test::ReadBytes;
using qxtavi_test::WriteBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string Window(const std::string& name, const std::string& body) {
  return Lines({"global type " + name + " from window", "end type", "event open;" + body, "end event"});
}

// PRAGMA user_version, read from the file's header as any reader would.
int FormatVersion(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  if (bytes.size() < 64) return -1;
  int version = 0;
  for (int i = 60; i < 64; ++i) version = version * 256 + static_cast<unsigned char>(bytes[i]);
  return version;
}

class History : public ::testing::Test {
 protected:
  std::string folder;
  PosixSystem system;
  LibraryStore store{system};
  LibraryStore::SessionHandle session = 0;
  std::string library;

  void SetUp() override {
    char pattern[] = "/tmp/qxtavi_history_XXXXXX";
    folder = mkdtemp(pattern);
    session = store.OpenSession();
    library = folder + "/lib.qxl";
  }
  void TearDown() override {
    store.CloseSession(session);
    EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
  }

  std::string ErrorText() {
    std::string_view text;
    store.ErrorText(session, &text);
    return std::string(text);
  }
  std::int16_t Import(const char* entry, const std::string& source, const char* comments = "",
                      std::int16_t type = QXTAVI_TYPE_WINDOW, LibraryStore::SessionHandle by = 0) {
    return store.ImportAndCompile(by != 0 ? by : session, library.c_str(), entry, type, comments, source.c_str(),
                                  static_cast<std::int32_t>(source.size()), [](const std::string&) {});
  }
  // Every entry with its type, time stamp, comments and source.
  std::vector<std::string> Contents() {
    std::vector<std::string> contents;
    std::string comments;
    std::vector<LibraryEntry> entries;
    EXPECT_EQ(0, store.Directory(session, library.c_str(), &comments,
                                 [&](const LibraryEntry& entry) { entries.push_back(entry); }));
    for (const LibraryEntry& entry : entries) {
      LibraryEntry read;
      EXPECT_EQ(0, store.ReadEntry(session, library.c_str(), entry.name.c_str(), entry.type, true, &read));
      contents.push_back(entry.name + "/" + std::to_string(entry.type) + "/" + std::to_string(entry.time_stamp) + "/" +
                         entry.comments + "/" + read.source);
    }
    return contents;
  }
  // "JOB description [undoes N] [undone by N] [pruned] (versions)"
  std::vector<std::string> Jobs() {
    std::vector<std::string> jobs;
    EXPECT_EQ(0, store.ListJobs(session, library.c_str(), [&](const JobRecord& job) {
      jobs.push_back(std::to_string(job.id) + " " + job.description +
                     (job.undoes ? " undoes " + std::to_string(job.undoes) : "") +
                     (job.undone_by ? " undone by " + std::to_string(job.undone_by) : "") +
                     (job.pruned ? " pruned" : "") + " (" + std::to_string(job.versions) + ")");
    }));
    return jobs;
  }
  std::vector<VersionRecord> Versions(const char* entry) {
    std::vector<VersionRecord> versions;
    store.ListVersions(session, library.c_str(), entry,
                       [&](const VersionRecord& version) { versions.push_back(version); });
    return versions;
  }
  std::string VersionSource(std::int32_t version) {
    VersionRecord read;
    const std::int16_t status = store.ReadVersion(session, library.c_str(), version, 1 << 20, &read);
    return status == 0 ? read.entry.source : "<" + std::to_string(status) + ">";
  }
  std::vector<std::string> Candidates(const std::string& text) {
    std::vector<std::string> names;
    EXPECT_EQ(0, store.FindCandidates(session, library.c_str(), text.c_str(), [&](const std::string& name) {
      names.push_back(name);
      return false;
    }));
    return names;
  }
};

// ------------------------------------------------------------ every write

TEST_F(History, EveryWriteKeepsThePreviousVersionAndItsJob) {
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  EXPECT_EQ(3, FormatVersion(library));
  ASSERT_EQ(0, Import("w_main", Window("w_main", "x = 1"), "first"));
  system.now += 10;
  ASSERT_EQ(0, Import("W_MAIN", Window("w_main", "x = 2"), "second"));
  system.now += 10;
  ASSERT_EQ(0, store.RenameEntry(session, library.c_str(), "w_main", "w_frame"));
  ASSERT_EQ(0, store.DeleteEntry(session, library.c_str(), "w_frame"));
  // Refused writes keep nothing and leave no job.
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_ENTRY, store.DeleteEntry(session, library.c_str(), "w_frame"));
  EXPECT_EQ(QXTAVI_STATUS_COMPILE_FAILED, Import("w_bad", "end event\r\n"));
  ASSERT_EQ(0, Import("w_frame", Window("w_frame", "x = 3")));
  EXPECT_THAT(Jobs(), ElementsAre("1 import w_main (1)", "2 import W_MAIN (1)", "3 rename w_main w_frame (1)",
                                  "4 delete w_frame (1)", "5 import w_frame (1)"));

  const std::vector<VersionRecord> versions = Versions("w_frame");
  ASSERT_EQ(4u, versions.size());  // written by jobs 1, 2, 3 and the one there now
  EXPECT_EQ("w_main", versions[0].entry.name);
  EXPECT_EQ("first", versions[0].entry.comments);
  EXPECT_EQ(1, versions[0].written_by);
  EXPECT_EQ(2, versions[0].replaced_by);
  EXPECT_EQ(1700000000, versions[0].entry.time_stamp);
  EXPECT_EQ(Window("w_main", "x = 1"), VersionSource(static_cast<std::int32_t>(versions[0].id)));
  EXPECT_EQ("w_frame", versions[1].next_name);  // renamed by job 3
  EXPECT_EQ(3, versions[1].replaced_by);
  EXPECT_EQ(2, versions[1].written_by);
  EXPECT_TRUE(versions[2].deleted);
  EXPECT_EQ(3, versions[2].written_by);
  EXPECT_EQ(4, versions[2].replaced_by);
  EXPECT_EQ(0, versions[3].id);
  EXPECT_EQ(5, versions[3].written_by);
  EXPECT_EQ(static_cast<std::int64_t>(Window("w_frame", "x = 3").size()), versions[3].entry.source_size);

  // The index covers the entries as they are, not their history.
  EXPECT_THAT(Candidates("x = 3"), ElementsAre("w_frame"));
  EXPECT_THAT(Candidates("x = 1"), IsEmpty());

  VersionRecord read;
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_VERSION, store.ReadVersion(session, library.c_str(), 99, 100, &read));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT,
            store.ReadVersion(session, library.c_str(), static_cast<std::int32_t>(versions[0].id), 3, &read));
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_ENTRY,
            store.ListVersions(session, library.c_str(), "w_none", [](const VersionRecord&) { FAIL(); }));
}

// ------------------------------------------------------------------- jobs

TEST_F(History, AJobHoldsEveryWriteOfTheLibraryWhicheverSessionMakesIt) {
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  ASSERT_EQ(0, Import("w_a", Window("w_a", "a")));
  const LibraryStore::SessionHandle other = store.OpenSession();  // as tavimgr's would be

  ASSERT_EQ(0, store.BeginJob(session, library.c_str(), "replace a with b"));
  EXPECT_EQ(QXTAVI_STATUS_JOB_OPEN, store.BeginJob(other, library.c_str(), "another"));
  ASSERT_EQ(0, Import("w_a", Window("w_a", "b"), "", QXTAVI_TYPE_WINDOW, other));
  EXPECT_EQ(QXTAVI_STATUS_COMPILE_FAILED, Import("w_c", "end event\r\n", "", QXTAVI_TYPE_WINDOW, other));
  EXPECT_EQ(QXTAVI_STATUS_TYPE_CONFLICT, Import("w_a", "x\r\n", "", QXTAVI_TYPE_MENU, other));  // this write alone
  ASSERT_EQ(0, Import("w_b", Window("w_b", "b"), "", QXTAVI_TYPE_WINDOW, other));
  // Another program sees none of it until the job ends.
  EXPECT_EQ(1u, [&] {
    sqlite3* db = nullptr;
    sqlite3_open(library.c_str(), &db);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM entry", -1, &count, nullptr);
    sqlite3_step(count);
    const auto entries = static_cast<std::size_t>(sqlite3_column_int(count, 0));
    sqlite3_finalize(count);
    sqlite3_close(db);
    return entries;
  }());
  EXPECT_EQ(QXTAVI_STATUS_NO_JOB, store.EndJob(other, library.c_str(), true));  // not its job
  ASSERT_EQ(0, store.EndJob(session, library.c_str(), true));
  EXPECT_THAT(Jobs(), ElementsAre("1 import w_a (1)", "2 replace a with b (2)"));
  EXPECT_EQ(QXTAVI_STATUS_NO_JOB, store.EndJob(session, library.c_str(), true));

  // Ended without commit, or with its session closed: nothing of it stays.
  const std::vector<std::string> before = Contents();
  ASSERT_EQ(0, store.BeginJob(session, library.c_str(), "taken back"));
  ASSERT_EQ(0, Import("w_a", Window("w_a", "c"), "", QXTAVI_TYPE_WINDOW, other));
  ASSERT_EQ(0, store.EndJob(session, library.c_str(), false));
  ASSERT_EQ(0, store.BeginJob(other, library.c_str(), "its session closes"));
  ASSERT_EQ(0, store.DeleteEntry(session, library.c_str(), "w_b"));
  ASSERT_EQ(0, store.CloseSession(other));
  EXPECT_EQ(before, Contents());
  // A job that wrote nothing leaves no trace.
  ASSERT_EQ(0, store.BeginJob(session, library.c_str(), "nothing"));
  ASSERT_EQ(0, store.EndJob(session, library.c_str(), true));
  EXPECT_THAT(Jobs(), ElementsAre("1 import w_a (1)", "2 replace a with b (2)"));
}

// -------------------------------------------------------------------- undo

TEST_F(History, UndoTakesBackTheLastJobWholeAndThenTheOneBefore) {
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  for (const char* name : {"w_a", "w_b", "w_c", "w_d"}) ASSERT_EQ(0, Import(name, Window(name, "total"), name));
  const std::vector<std::string> imported = Contents();
  system.now += 100;
  // A replace across several entries, with a rename, a delete and a new entry in the same job.
  ASSERT_EQ(0, store.BeginJob(session, library.c_str(), "replace total sum"));
  for (const char* name : {"w_a", "w_b", "w_c"}) ASSERT_EQ(0, Import(name, Window(name, "sum"), "changed"));
  ASSERT_EQ(0, Import("w_a", Window("w_a", "sum twice")));
  ASSERT_EQ(0, store.RenameEntry(session, library.c_str(), "w_b", "W_Bee"));
  ASSERT_EQ(0, store.DeleteEntry(session, library.c_str(), "w_d"));
  ASSERT_EQ(0, Import("w_new", Window("w_new", "sum")));
  ASSERT_EQ(0, store.EndJob(session, library.c_str(), true));
  const std::vector<std::string> replaced = Contents();
  ASSERT_NE(imported, replaced);
  system.now += 100;
  ASSERT_EQ(0, store.DeleteEntry(session, library.c_str(), "w_c"));

  std::int32_t undone = 0;
  ASSERT_EQ(0, store.UndoLastJob(session, library.c_str(), &undone));
  EXPECT_EQ(6, undone);
  EXPECT_EQ(replaced, Contents());
  ASSERT_EQ(0, store.UndoLastJob(session, library.c_str(), &undone));
  EXPECT_EQ(5, undone);
  EXPECT_EQ(imported, Contents());  // time stamps and comments as they were
  EXPECT_THAT(Candidates("sum"), IsEmpty());
  EXPECT_THAT(Candidates("total"), ElementsAre("w_a", "w_b", "w_c", "w_d"));
  const std::vector<std::string> jobs = Jobs();
  ASSERT_EQ(8u, jobs.size());
  EXPECT_EQ("5 replace total sum undone by 8 (7)", jobs[4]);
  EXPECT_EQ("7 undo of job 6 (delete w_c) undoes 6 (1)", jobs[6]);
  EXPECT_EQ("8 undo of job 5 (replace total sum) undoes 5 (7)", jobs[7]);
  // The versions an entry had are still there to restore after an undo.
  EXPECT_EQ(5u, Versions("w_a").size());

  for (int job = 4; job >= 1; --job) ASSERT_EQ(0, store.UndoLastJob(session, library.c_str(), &undone));
  EXPECT_THAT(Contents(), IsEmpty());
  EXPECT_EQ(QXTAVI_STATUS_NOTHING_TO_UNDO, store.UndoLastJob(session, library.c_str(), &undone));
  EXPECT_EQ("Library " + library + " has no job left to undo", ErrorText());

  ASSERT_EQ(0, store.BeginJob(session, library.c_str(), "open"));
  EXPECT_EQ(QXTAVI_STATUS_JOB_OPEN, store.UndoLastJob(session, library.c_str(), &undone));
  EXPECT_EQ(QXTAVI_STATUS_JOB_OPEN, store.PruneHistory(session, library.c_str(), 0, 0, nullptr));
  ASSERT_EQ(0, store.EndJob(session, library.c_str(), false));
}

// A writer killed inside an undo: the kill lands while the undo's transaction
// is open (its journal is hot when the writer is gone), and the library is
// found whole, the job not taken back at all; the next undo takes it back whole.
TEST_F(History, AnUndoKilledInsideItsTransactionLeavesTheJobAsItWas) {
  constexpr int kEntries = 600;
  const std::string padding(6000, 'p');
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  ASSERT_EQ(0, store.BeginJob(session, library.c_str(), "import"));
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "w_" + std::to_string(i);
    ASSERT_EQ(0, Import(name.c_str(), Window(name, "total " + padding)));
  }
  ASSERT_EQ(0, store.EndJob(session, library.c_str(), true));
  const std::vector<std::string> imported = Contents();
  ASSERT_EQ(0, store.BeginJob(session, library.c_str(), "replace total sum"));
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "w_" + std::to_string(i);
    ASSERT_EQ(0, Import(name.c_str(), Window(name, "sum " + padding)));
  }
  ASSERT_EQ(0, store.EndJob(session, library.c_str(), true));
  const std::vector<std::string> replaced = Contents();
  store.CloseSession(session);  // SQLite connections must not cross a fork
  session = 0;
  const std::string pristine = ReadBytes(library);
  const std::string journal = library + "-journal";

  const auto undo_in_child = [&] {
    const pid_t undoer = fork();
    if (undoer == 0) {
      PosixSystem child_system;
      LibraryStore child(child_system);
      const LibraryStore::SessionHandle handle = child.OpenSession();
      std::int32_t undone = 0;
      _exit(child.UndoLastJob(handle, library.c_str(), &undone) == 0 ? 0 : 1);
    }
    return undoer;
  };
  // A whole undo, timed, so that the kills can be spread over its length.
  const auto timed = std::chrono::steady_clock::now();
  const pid_t whole = undo_in_child();
  ASSERT_GE(whole, 0);
  int whole_status = 0;
  waitpid(whole, &whole_status, 0);
  ASSERT_TRUE(WIFEXITED(whole_status) && WEXITSTATUS(whole_status) == 0);
  const auto undo_length = std::chrono::steady_clock::now() - timed;

  constexpr int kAttempts = 30;
  bool rolled_back = false;
  for (int attempt = 0; attempt < kAttempts && !rolled_back; ++attempt) {
    WriteBytes(library, pristine);
    unlink(journal.c_str());
    const pid_t undoer = undo_in_child();
    ASSERT_GE(undoer, 0);
    std::this_thread::sleep_for(undo_length * (attempt + 1) / (kAttempts + 1));
    kill(undoer, SIGKILL);
    int status = 0;
    waitpid(undoer, &status, 0);  // killed, or (late in its last moments) done
    // The journal is there from the undo's first write until its commit
    // ends; once pages of the library itself were written it begins with
    // SQLite's magic number (hot: what a reader rolls back).
    const std::string left = ReadBytes(journal);
    const bool inside = left != "<missing>";
    const bool hot = left.size() >= 8 && left.compare(0, 8, "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7") == 0;
    session = store.OpenSession();
    const std::vector<std::string> found = Contents();
    // Compared whole, not printed: the sources are long.
    if (inside) {
      EXPECT_TRUE(found == replaced) << "attempt " << attempt << ": the undo is in part";
    } else {
      EXPECT_TRUE(found == imported) << "attempt " << attempt << ": the undo committed, but in part";
    }
    if (hot) {
      EXPECT_TRUE(ReadBytes(journal) == "<missing>") << "rolled back, its journal goes";
    }
    rolled_back = hot;
    store.CloseSession(session);
    session = 0;
  }
  EXPECT_TRUE(rolled_back) << "no kill landed inside the undo's transaction after it had written the library";
  session = store.OpenSession();
  std::int32_t undone = 0;
  ASSERT_EQ(0, store.UndoLastJob(session, library.c_str(), &undone));
  EXPECT_TRUE(Contents() == imported);
}

// ---------------------------------------------------------------- restore

TEST_F(History, RestoreStoresAnEarlierVersionBackAsANewOne) {
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  ASSERT_EQ(0, Import("w_a", Window("w_a", "one"), "first"));
  ASSERT_EQ(0, Import("w_a", Window("w_a", "two"), "second"));
  ASSERT_EQ(0, Import("w_a", Window("w_a", "three"), "third"));
  ASSERT_EQ(0, Import("w_b", Window("w_b", "b")));
  const std::vector<VersionRecord> versions = Versions("w_a");
  ASSERT_EQ(3u, versions.size());
  system.now += 50;
  ASSERT_EQ(0, store.RestoreVersion(session, library.c_str(), "w_a", static_cast<std::int32_t>(versions[0].id),
                                    [](const std::string&) {}));
  EXPECT_THAT(Contents()[0], HasSubstr("/1700000050/first/" + Window("w_a", "one")));
  ASSERT_EQ(0, store.RestoreVersion(session, library.c_str(), "w_a", 0, [](const std::string&) {}));  // the latest
  EXPECT_THAT(Contents()[0], HasSubstr("/third/" + Window("w_a", "three")));
  EXPECT_EQ(5u, Versions("w_a").size());
  EXPECT_THAT(Jobs().back(), HasSubstr("restore w_a version"));

  const std::int32_t of_b = static_cast<std::int32_t>(Versions("w_b").size());
  EXPECT_EQ(1, of_b);  // only the entry as it is
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_VERSION,
            store.RestoreVersion(session, library.c_str(), "w_b", 0, [](const std::string&) {}));
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_VERSION,
            store.RestoreVersion(session, library.c_str(), "w_b", static_cast<std::int32_t>(versions[0].id),
                                 [](const std::string&) {}));
  EXPECT_EQ("Library " + library + " has no earlier version " + std::to_string(versions[0].id) + " of w_b",
            ErrorText());
  // Undo takes a restore back as any other write.
  std::int32_t undone = 0;
  ASSERT_EQ(0, store.UndoLastJob(session, library.c_str(), &undone));
  EXPECT_THAT(Contents()[0], HasSubstr("/first/" + Window("w_a", "one")));
}

// ------------------------------------------------------------------ prune

TEST_F(History, PruneBoundsTheHistoryAndUndoStopsAtWhatItLost) {
  ASSERT_EQ(0, store.NewLibrary(session, library.c_str(), ""));
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(0, Import("w_a", Window("w_a", std::to_string(i))));
    ASSERT_EQ(0, Import("w_b", Window("w_b", std::to_string(i))));
    system.now += 100;
  }
  std::int32_t removed = 0;
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, store.PruneHistory(session, library.c_str(), -1, 0, &removed));
  ASSERT_EQ(0, store.PruneHistory(session, library.c_str(), 2, 0, &removed));
  EXPECT_EQ(4, removed);  // of the 5 writes of each name, 3 went: the first made the entry
  EXPECT_EQ(3u, Versions("w_a").size());
  std::int32_t undone = 0;
  for (const int job : {10, 9, 8, 7}) {
    ASSERT_EQ(0, store.UndoLastJob(session, library.c_str(), &undone));
    EXPECT_EQ(job, undone);
  }
  EXPECT_EQ(QXTAVI_STATUS_CANNOT_UNDO, store.UndoLastJob(session, library.c_str(), &undone));
  EXPECT_EQ(6, undone);
  EXPECT_THAT(ErrorText(), HasSubstr("job 6 of library " + library + ": some of its earlier versions were pruned"));
  EXPECT_EQ("1 import w_a pruned (0)", Jobs().front());
  // Jobs begun before the time lose every version, and go.
  ASSERT_EQ(0, store.PruneHistory(session, library.c_str(), -1, 1700000300, &removed));
  EXPECT_EQ(0, removed);
  EXPECT_EQ("7 import w_a undone by 14 (1)", Jobs().front());
  ASSERT_EQ(0, store.PruneHistory(session, library.c_str(), -1, 1700000400, &removed));
  EXPECT_EQ(2, removed);
  EXPECT_EQ(QXTAVI_STATUS_NOTHING_TO_UNDO, store.UndoLastJob(session, library.c_str(), &undone));
  ASSERT_EQ(0, store.PruneHistory(session, library.c_str(), 0, 0, &removed));
  EXPECT_THAT(Versions("w_a"), ::testing::SizeIs(1));
}

// ------------------------------------------------------------- the format

// A library that today's code made in the previous format (a copy of a
// sample library as it was): read as it is, its bytes untouched, and brought
// forward when it is first written, its entries' versions kept from there.
TEST_F(History, ALibraryOfThePreviousFormatIsReadAsItIsAndBroughtForwardOnItsFirstWrite) {
  const std::string previous = ReadBytes(QXTAVI_TEST_FIXTURES "/format-2.qxl");
  ASSERT_EQ(2, FormatVersion(QXTAVI_TEST_FIXTURES "/format-2.qxl"));
  WriteBytes(library, previous);
  const std::vector<std::string> contents = Contents();
  ASSERT_EQ(2u, contents.size());
  EXPECT_THAT(contents[0], HasSubstr("w_base/2/1700000000/Ancestor of every window"));
  EXPECT_THAT(Jobs(), IsEmpty());
  EXPECT_EQ(1u, Versions("w_base").size());
  std::int32_t undone = 0;
  VersionRecord read;
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_VERSION, store.ReadVersion(session, library.c_str(), 1, 100, &read));
  EXPECT_EQ(previous, ReadBytes(library));

  // A write that is refused, before it begins or inside its transaction,
  // brings nothing forward; nor does a job that writes nothing.
  EXPECT_EQ(QXTAVI_STATUS_COMPILE_FAILED, Import("w_base", "end event\r\n"));
  EXPECT_EQ(QXTAVI_STATUS_TYPE_CONFLICT, Import("w_base", Window("w_base", "x"), "", QXTAVI_TYPE_MENU));
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_ENTRY, store.DeleteEntry(session, library.c_str(), "w_none"));
  ASSERT_EQ(0, store.BeginJob(session, library.c_str(), "nothing"));
  ASSERT_EQ(0, store.EndJob(session, library.c_str(), true));
  EXPECT_EQ(previous, ReadBytes(library));
  EXPECT_THAT(Jobs(), IsEmpty());

  ASSERT_EQ(0, Import("w_base", Window("w_base", "x = 1")));
  EXPECT_EQ(3, FormatVersion(library));
  const std::vector<VersionRecord> versions = Versions("w_base");
  ASSERT_EQ(2u, versions.size());
  EXPECT_EQ(0, versions[0].written_by);  // before the library kept history
  EXPECT_EQ(1, versions[0].replaced_by);
  ASSERT_EQ(0, store.UndoLastJob(session, library.c_str(), &undone));
  EXPECT_EQ(contents, Contents());
  EXPECT_EQ(QXTAVI_STATUS_NOTHING_TO_UNDO, store.UndoLastJob(session, library.c_str(), &undone));

  // Another store that opened it in the previous format writes it as well.
  WriteBytes(library, previous);
  store.CloseSession(session);
  session = store.OpenSession();
  PosixSystem other_system;
  LibraryStore other(other_system);
  const LibraryStore::SessionHandle other_session = other.OpenSession();
  ASSERT_EQ(1u, [&] {
    std::string comments;
    std::size_t count = 0;
    other.Directory(other_session, library.c_str(), &comments, [&](const LibraryEntry&) { ++count; });
    return count > 0 ? 1u : 0u;
  }());
  ASSERT_EQ(0, Import("w_sheet", Window("w_sheet", "y")));
  EXPECT_EQ(0, other.DeleteEntry(other_session, library.c_str(), "w_base"));
  EXPECT_THAT(Jobs(), ElementsAre("1 import w_sheet (1)", "2 delete w_base (1)"));
  other.CloseSession(other_session);
}

}  // namespace
