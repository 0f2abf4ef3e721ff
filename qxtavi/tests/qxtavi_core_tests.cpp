// The store's portable core: the library file, the compile's structural
// check, class hierarchies, and the operations over files kept in memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/class_hierarchy.h"
#include "core/library_format.h"
#include "core/library_store.h"
#include "core/structure_check.h"
#include "core/text_rules.h"
#include "fixtures/source_text.h"
#include "qxtavi.h"

namespace qxtavi {
bool operator==(const LibraryEntry& a, const LibraryEntry& b) {
  return a.name == b.name && a.type == b.type && a.time_stamp == b.time_stamp && a.comments == b.comments &&
         a.source == b.source;
}
}  // namespace qxtavi

namespace {

using namespace qxtavi;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using fixtures::Lines;

LibraryEntry Entry(const char* name, std::int16_t type, std::string source, const char* comments = "") {
  LibraryEntry entry;
  entry.name = name;
  entry.type = type;
  entry.time_stamp = 1700000000;
  entry.comments = comments;
  entry.source = std::move(source);
  return entry;
}

// ---------------------------------------------------------------- text rules

TEST(TextRules, EntryNames) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {{"w_main", true},
               {"my.util-2", true},
               {"\x81\x40name", true},
               {std::string(255, 'n'), true},
               {std::string(256, 'n'), false},
               {"", false},
               {"two words", false},
               {"tab\there", false},
               {"line\nbreak", false},
               {"del\x7f", false}};
  for (const auto& c : cases) EXPECT_EQ(c.valid, IsValidEntryName(c.name)) << c.name;
}

TEST(TextRules, CommentsAreFlattenedAndTextsCutOnCharacterBoundaries) {
  EXPECT_EQ("one two three four", FlattenLineBreaks("one\r\ntwo\nthree\rfour"));
  EXPECT_EQ("  x", FlattenLineBreaks("\r\n\n\r\nx").substr(1));
  // 0x81 starts a two-byte character in this test's code page.
  const LeadBytePredicate lead = [](unsigned char byte) { return byte == 0x81; };
  const std::string text =
      "ab\x81\x40"
      "c";
  EXPECT_EQ(2u, FittingLength(text, 3, lead));
  EXPECT_EQ(4u, FittingLength(text, 4, lead));
  EXPECT_EQ(5u, FittingLength(text, 9, lead));
  char buffer[4] = "zzz";
  CopyTerminated(text, buffer, sizeof buffer, lead);
  EXPECT_STREQ("ab", buffer);
  CopyTerminated(text, buffer, 0, lead);  // no room: untouched
  EXPECT_STREQ("ab", buffer);
}

TEST(TextRules, KeysCompareAsciiCaseInsensitively) {
  EXPECT_TRUE(EqualIgnoringAsciiCase("W_Main", "w_main"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("w_main", "w_mai"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xC0", "\xE0"));  // not ASCII: bytes as they are
  EXPECT_LT(CompareIgnoringAsciiCase("B", "c"), 0);
  EXPECT_LT(CompareIgnoringAsciiCase("ab", "ABC"), 0);
}

// ------------------------------------------------------------- library file

Library TwoEntryLibrary() {
  Library library;
  library.comments = "Demo objects";
  library.entries.push_back(Entry("u_counter", 6, Lines({"global type u_counter from nonvisualobject", "end type"})));
  library.entries.push_back(Entry("w_main", 2, Lines({"forward", "end forward"}), "Main window"));
  return library;
}

TEST(LibraryFile, LayoutIsStable) {
  Library library = TwoEntryLibrary();
  library.entries.pop_back();
  // The checksums are CRC-32 with the common polynomial (as in zip files):
  // the entry's from "entry name" through the line end after its source,
  // the library's from the first byte to "end library".
  EXPECT_EQ(0xCBF43926u, Crc32("123456789"));
  const std::string composed = ComposeLibrary(library);
  EXPECT_EQ(
      "QXTAVI-LIBRARY 1\r\n"
      "library comments 12:Demo objects\r\n"
      "entry name 9:u_counter type 6 time 1700000000 comments 0: source 54\r\n"
      "global type u_counter from nonvisualobject\r\n"
      "end type\r\n"
      "\r\n"
      "end entry crc 6722454B\r\n"
      "end library entries 1 crc 35EA0688\r\n",
      composed);
  EXPECT_EQ(ParseOutcome::kOk, ParseLibrary(composed).outcome);
}

TEST(LibraryFile, AnyBytesRoundTrip) {
  Library library;
  library.comments = std::string("nul \0 and \xFF", 11);
  library.entries.push_back(Entry("a", -32768, std::string("\0lone\rcr\nlf\r\nend entry crc 00000000\r\n", 37)));
  library.entries.push_back(Entry("b", 0, "no line end at the end"));
  library.entries.push_back(Entry("B", 32767, "", "no source"));
  library.entries.back().time_stamp = -5;
  const std::string bytes = ComposeLibrary(library);
  const ParsedLibrary parsed = ParseLibrary(bytes);
  ASSERT_EQ(ParseOutcome::kOk, parsed.outcome) << parsed.problem;
  EXPECT_EQ(library.comments, parsed.library.comments);
  EXPECT_EQ(library.entries, parsed.library.entries);
  EXPECT_EQ(bytes, ComposeLibrary(parsed.library));
}

TEST(LibraryFile, EveryCutAndEveryAlteredByteIsDetected) {
  const std::string bytes = ComposeLibrary(TwoEntryLibrary());
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_NE(ParseOutcome::kOk, ParseLibrary(bytes.substr(0, length)).outcome) << "cut at " << length;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (const int flip : {0x01, 0x20, 0x80}) {
      std::string altered = bytes;
      altered[at] = static_cast<char>(static_cast<unsigned char>(altered[at]) ^ flip);
      EXPECT_NE(ParseOutcome::kOk, ParseLibrary(altered).outcome) << "byte " << at << " ^ " << flip;
    }
  }
}

TEST(LibraryFile, RefusalsSayWhatIsWrong) {
  const std::string bytes = ComposeLibrary(TwoEntryLibrary());
  std::string altered_source = bytes;
  altered_source[altered_source.find("end forward")] = 'E';
  std::string extra = bytes + "x";
  Library unordered = TwoEntryLibrary();
  std::swap(unordered.entries[0], unordered.entries[1]);
  Library twice = TwoEntryLibrary();
  twice.entries[1] = twice.entries[0];
  twice.entries[1].name = "U_COUNTER";
  std::string later_version = bytes;
  later_version.replace(0, 16, "QXTAVI-LIBRARY 2");
  const struct {
    std::string bytes;
    ParseOutcome outcome;
    std::string problem;
  } cases[] = {
      {"", ParseOutcome::kForeign, ""},
      {"MZ\x90\0", ParseOutcome::kForeign, ""},
      {"QXTAVI-LIBRAR", ParseOutcome::kForeign, ""},
      {later_version, ParseOutcome::kForeign, "format version 2"},
      {bytes.substr(0, bytes.size() / 2), ParseOutcome::kDamaged,
       "the end of the library is missing (the file is cut short)"},
      {altered_source, ParseOutcome::kDamaged, "checksum of entry w_main does not match"},
      {extra, ParseOutcome::kDamaged, "the end of the library is missing (the file is cut short)"},
      {ComposeLibrary(unordered), ParseOutcome::kDamaged, "entry u_counter is out of order"},
      {ComposeLibrary(twice), ParseOutcome::kDamaged, "entry U_COUNTER is out of order"},
  };
  for (const auto& c : cases) {
    const ParsedLibrary parsed = ParseLibrary(c.bytes);
    EXPECT_EQ(c.outcome, parsed.outcome) << c.problem;
    EXPECT_EQ(c.problem, parsed.problem);
  }
}

TEST(LibraryFile, EntriesKeepKeyOrderWhateverTheOrderOfPutting) {
  Library library;
  for (const char* name : {"b", "A", "c"}) PutEntry(library, Entry(name, 1, name));
  PutEntry(library, Entry("a", 0, "a0"));
  PutEntry(library, Entry("C", 1, "replaces c"));
  std::vector<std::string> keys;
  for (const LibraryEntry& entry : library.entries) keys.push_back(entry.name + "/" + std::to_string(entry.type));
  EXPECT_THAT(keys, ElementsAre("a/0", "A/1", "b/1", "C/1"));
  EXPECT_EQ("replaces c", FindEntry(library, "c", 1)->source);
  EXPECT_EQ(nullptr, FindEntry(library, "c", 0));
}

// --------------------------------------------------------- structural check

TEST(StructureCheck, SoundSourcesPass) {
  const std::string sources[] = {
      // Its last type definition runs straight into the control's event script,
      // as exported sources may.
      Lines(fixtures::WorkedExample()),
      Lines({"forward", "global type u_counter from nonvisualobject", "end type", "end forward", "",
             "global type u_counter from nonvisualobject", "end type", "shared variables", "long il_total",
             "end variables", "", "public subroutine of_add (integer ii_count);il_total += ii_count",
             "end subroutine"}),
      // Declarations inside a type definition, variables with access words,
      // prototypes, closing words indented inside bodies, other letter case.
      Lines({"global type w_x from window",
             "event type long ue_ask ( )",
             "event ue_notify qxm_custom01",
             "end type",
             "type variables",
             "public integer ii_function_total",
             "public function_ref ir_x",
             "end variables",
             "global variables",
             "end variables",
             "forward prototypes",
             "private subroutine of_a ()",
             "global function integer of_b ()",
             "end prototypes",
             "protected function integer of_b ();if x then",
             "  end event",
             "\tend if",
             "end if",
             "return 1",
             "end function",
             "type cb_ok from commandbutton within w_x",
             "end type",
             "ON cb_ok.destroy",
             "END ON",
             "Event Clicked;",
             "End Event",
             "on ue_reset;ii_count = 0",
             "end on"}),
      // Lines ended by LF alone, and a last line with no line end.
      "event open;\nx = 1\nend event",
  };
  for (const std::string& source : sources) EXPECT_THAT(CheckStructure(source), IsEmpty()) << source;
}

TEST(StructureCheck, ProblemsAreReportedWithTheirLines) {
  const struct {
    std::string source;
    std::vector<std::string> messages;
  } cases[] = {
      {"", {"line 1: the source text is empty"}},
      {"\r\n \t\r\n", {"line 1: the source text is empty"}},
      {Lines({"event open;", "x = 1", "end event", "end event"}), {"line 4: end event closes nothing"}},
      // A new script before the old one ends: one problem, then the new one runs.
      {Lines({"event open;", "x = 1", "event close;", "end event"}),
       {"line 3: an event script begins inside the event script begun at line 1 (end event missing)"}},
      {Lines({"on w_main.create", "end event"}),
       {"line 2: end event cannot close the on script begun at line 1 (it needs end on)",
        "line 1: the on script begun here is not closed (end on missing)"}},
      {Lines({"public function integer f ();", "end subroutine"}),
       {"line 2: end subroutine cannot close the function script begun at line 1 (it needs end function)",
        "line 1: the function script begun here is not closed (end function missing)"}},
      // A closer of an outer block closes the inner ones with it.
      {Lines({"forward", "global type w from window", "end forward"}),
       {"line 3: end forward cannot close the type definition begun at line 2 (it needs end type)"}},
      {Lines({"forward", "event open;", "end event", "end forward"}),
       {"line 2: an event script begins inside the forward section begun at line 1 (end forward missing)",
        "line 4: end forward closes nothing"}},
      {Lines({"type variables", "integer ii_x", "global type w from window", "end type"}),
       {"line 3: a type definition begins inside the variable section begun at line 1 (end variables missing)"}},
      {Lines({"forward prototypes", "public function integer f ()", "event open;", "end event"}),
       {"line 3: an event script begins inside the prototype section begun at line 1 (end prototypes missing)"}},
      // A type definition that ran into its scripts has ended.
      {Lines({"type cb from commandbutton within w", "event clicked;", "end event", "end type"}),
       {"line 4: end type closes nothing"}},
      {Lines({"global type a from b", "type c from d within a", "end type", "end type"}),
       {"line 2: a type definition begins inside the type definition begun at line 1 (end type missing)",
        "line 4: end type closes nothing"}},
      {Lines({"forward", "global type w from window", "", "integer x"}),
       {"line 1: the forward section begun here is not closed (end forward missing)",
        "line 2: the type definition begun here is not closed (end type missing)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.messages, CheckStructure(c.source)) << c.source;
}

TEST(StructureCheck, MessagesStopAtTheCap) {
  std::string exactly_at_cap, beyond_cap;
  for (int i = 0; i < QXTAVI_MAX_COMPILE_MESSAGES; ++i) exactly_at_cap += "end on\r\n";
  beyond_cap = exactly_at_cap + "end on\r\nend on\r\n";
  const std::vector<std::string> all = CheckStructure(exactly_at_cap);
  ASSERT_EQ(static_cast<std::size_t>(QXTAVI_MAX_COMPILE_MESSAGES), all.size());
  EXPECT_EQ("line 100: end on closes nothing", all.back());
  const std::vector<std::string> capped = CheckStructure(beyond_cap);
  ASSERT_EQ(static_cast<std::size_t>(QXTAVI_MAX_COMPILE_MESSAGES), capped.size());
  EXPECT_EQ("line 99: end on closes nothing", capped[98]);
  EXPECT_EQ("line 100: too many problems, checking stopped", capped.back());
}

// ------------------------------------------------------------ class hierarchy

TEST(ClassHierarchy, FollowsDeclaredAncestorsThroughTheLibraries) {
  const std::map<std::string, std::string> defined = {
      {"u_base", Lines({"forward", "global type u_base from u_root", "end type"})},
      {"u_root", Lines({"global type u_root from nonvisualobject"})},
      {"loop_a", Lines({"global type loop_a from loop_b"})},
      {"loop_b", Lines({"global type LOOP_B from loop_a"})},
      {"u_top", Lines({"// declares nothing"})},
  };
  const ClassSourceFinder find = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = defined.find(name);
    if (found == defined.end()) return std::nullopt;
    return found->second;
  };
  const struct {
    const char* entry_name;
    std::string source;
    std::vector<std::string> names;
  } cases[] = {
      {"u_counter",
       Lines({"global type u_counter from u_base", "end type"}),
       {"u_counter", "u_base", "u_root", "nonvisualobject"}},
      // The declared class wins over the entry's name; keywords in any case.
      {"entry", Lines({"  global type indented from x", "Global Type w_own From u_top"}), {"w_own", "u_top"}},
      {"w_plain", Lines({"integer x"}), {"w_plain"}},
      {"w_half", Lines({"global type w_half from"}), {"w_half"}},
      {"loop_a", Lines({"global type loop_a from loop_b"}), {"loop_a", "loop_b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.names, ClassHierarchy(c.entry_name, c.source, find)) << c.entry_name;
}

TEST(ClassHierarchy, StopsAtTheCap) {
  const ClassSourceFinder endless = [](const std::string& name) -> std::optional<std::string> {
    return "global type " + name + " from " + name + "x\r\n";
  };
  const std::vector<std::string> names = ClassHierarchy("c", "global type c from cx\r\n", endless);
  ASSERT_EQ(static_cast<std::size_t>(QXTAVI_MAX_HIERARCHY_NAMES), names.size());
  EXPECT_EQ("c" + std::string(QXTAVI_MAX_HIERARCHY_NAMES - 1, 'x'), names.back());
}

// ------------------------------------------------------- operations of the API

// Files in memory, with failures to order.
class MemoryFiles : public LibraryFiles {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, bool> folders;
  bool fail_writes = false;
  bool fail_lock = false;
  std::int64_t now = 1700000000;
  int reads = 0;

  ReadResult Read(const std::string& path) override {
    if (folders.count(path)) return {ReadOutcome::kNotAFile, "", "", ""};
    const auto found = files.find(path);
    if (found == files.end()) return {ReadOutcome::kMissing, "", "", ""};
    ++reads;
    return {ReadOutcome::kRead, found->second, "", Version(path)};
  }
  // Tests change the files directly, so the version follows their bytes.
  std::string Version(const std::string& path) override {
    const auto found = files.find(path);
    if (found == files.end()) return "";
    return std::to_string(found->second.size()) + "/" + std::to_string(std::hash<std::string>()(found->second));
  }
  WriteResult Create(const std::string& path, std::string_view bytes) override {
    if (files.count(path) || folders.count(path)) return {WriteOutcome::kExists, ""};
    return Replace(path, bytes);
  }
  WriteResult Replace(const std::string& path, std::string_view bytes) override {
    if (fail_writes) return {WriteOutcome::kFailed, "the disk is full"};
    files[path] = std::string(bytes);
    return {WriteOutcome::kWritten, ""};
  }
  std::unique_ptr<WriterLock> LockForWriting(const std::string&, std::string* failure) override {
    if (fail_lock) {
      *failure = "another writer holds it";
      return nullptr;
    }
    return std::make_unique<WriterLock>();
  }
  std::int64_t SecondsSince1970() override { return now; }
};

class Store : public ::testing::Test {
 protected:
  MemoryFiles files;
  LibraryStore store{files};
  LibraryStore::SessionHandle session = store.OpenSession();
  std::vector<std::string> texts;

  std::string ErrorText() {
    std::string text;
    store.ErrorText(session, &text);
    return text;
  }
  std::int16_t Import(const char* library, const char* entry, std::int16_t type, const std::string& source,
                      const char* comments = "") {
    return store.ImportAndCompile(session, library, entry, type, comments, source.c_str(),
                                  static_cast<std::int32_t>(source.size()),
                                  [&](const std::string& message) { texts.push_back(message); });
  }
  std::int16_t Hierarchy(const char* library, const char* entry, std::int16_t type) {
    texts.clear();
    return store.QueryHierarchy(session, library, entry, type, [&](const std::string& name) { texts.push_back(name); });
  }
};

TEST_F(Store, ImportsListsAndExportsEntries) {
  ASSERT_EQ(0, store.NewLibrary(session, "a.qxl", "Demo\r\nobjects"));
  EXPECT_EQ(QXTAVI_STATUS_LIBRARY_EXISTS, store.NewLibrary(session, "a.qxl", ""));
  EXPECT_EQ("a.qxl exists already", ErrorText());
  const std::string source = Lines({"global type w_main from window", "end type"});
  EXPECT_EQ(0, Import("a.qxl", "w_main", 2, source, "first"));
  files.now += 60;
  EXPECT_EQ(0, Import("a.qxl", "W_MAIN", 2, source + "\r\n", "Main\nwindow"));  // same key: replaced
  EXPECT_EQ(0, Import("a.qxl", "w_main", 3,
                      ""
                      "event open;\r\nend event\r\n"));  // another type: another entry

  std::string comments;
  std::vector<std::string> listed;
  EXPECT_EQ(0, store.Directory(session, "a.qxl", &comments, [&](const LibraryEntry& entry) {
    listed.push_back(entry.name + "/" + std::to_string(entry.type) + "/" + entry.comments + "/" +
                     std::to_string(entry.time_stamp));
  }));
  EXPECT_EQ("Demo objects", comments);
  EXPECT_THAT(listed, ElementsAre("W_MAIN/2/Main window/1700000060", "w_main/3//1700000060"));

  LibraryEntry entry;
  EXPECT_EQ(0, store.ReadEntry(session, "a.qxl", "w_Main", 2, &entry));
  EXPECT_EQ(source + "\r\n", entry.source);
  EXPECT_EQ(0, store.ExportEntry(session, "a.qxl", "w_main", 2, static_cast<std::int32_t>(source.size() + 2), &entry));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, store.ExportEntry(session, "a.qxl", "w_main", 2, 3, &entry));
  EXPECT_EQ("A buffer of 3 bytes cannot hold the 44 bytes of entry w_main", ErrorText());
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_ENTRY, store.ReadEntry(session, "a.qxl", "w_main", 4, &entry));
  EXPECT_EQ("Library a.qxl has no entry w_main of type 4", ErrorText());
}

TEST_F(Store, TheFileDoesNotDependOnTheOrderOfImports) {
  const char* names[] = {"w_b", "W_a", "w_c"};
  for (const char* library : {"forward.qxl", "backward.qxl"}) ASSERT_EQ(0, store.NewLibrary(session, library, ""));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0, Import("forward.qxl", names[i], 1, "x\r\n"));
    EXPECT_EQ(0, Import("backward.qxl", names[2 - i], 1, "x\r\n"));
  }
  EXPECT_EQ(files.files["forward.qxl"], files.files["backward.qxl"]);
}

TEST_F(Store, AFailedCompileReportsEachProblemAndStoresNothing) {
  ASSERT_EQ(0, store.NewLibrary(session, "a.qxl", ""));
  const std::string before = files.files["a.qxl"];
  EXPECT_EQ(QXTAVI_STATUS_COMPILE_FAILED, Import("a.qxl", "w_main", 2, Lines({"event open;", "end on", "x"})));
  EXPECT_THAT(texts, ElementsAre("line 2: end on cannot close the event script begun at line 1 (it needs end event)",
                                 "line 1: the event script begun here is not closed (end event missing)"));
  EXPECT_EQ("Compile of w_main failed: 2 problems", ErrorText());
  EXPECT_EQ(before, files.files["a.qxl"]);
  texts.clear();
  EXPECT_EQ(QXTAVI_STATUS_COMPILE_FAILED, Import("a.qxl", "w_main", 2, ""));
  EXPECT_THAT(texts, ElementsAre("line 1: the source text is empty"));
  EXPECT_EQ("Compile of w_main failed: 1 problem", ErrorText());
}

TEST_F(Store, FailedWritesLeaveTheLibraryAsItWas) {
  ASSERT_EQ(0, store.NewLibrary(session, "a.qxl", ""));
  const std::string before = files.files["a.qxl"];
  files.fail_lock = true;
  EXPECT_EQ(QXTAVI_STATUS_CANNOT_WRITE, Import("a.qxl", "w_main", 2, "x\r\n"));
  EXPECT_EQ("Cannot write library a.qxl: another writer holds it", ErrorText());
  files.fail_lock = false;
  files.fail_writes = true;
  EXPECT_EQ(QXTAVI_STATUS_CANNOT_WRITE, Import("a.qxl", "w_main", 2, "x\r\n"));
  EXPECT_EQ("Cannot write library a.qxl: the disk is full", ErrorText());
  EXPECT_EQ(QXTAVI_STATUS_CANNOT_WRITE, store.NewLibrary(session, "b.qxl", ""));
  EXPECT_EQ("Cannot create library b.qxl: the disk is full", ErrorText());
  EXPECT_EQ(before, files.files["a.qxl"]);
}

TEST_F(Store, UnreadableLibrariesAreRefusedByEveryOperation) {
  ASSERT_EQ(0, store.NewLibrary(session, "good.qxl", ""));
  ASSERT_EQ(0, Import("good.qxl", "w_main", 2, "x\r\n"));
  const std::string good = files.files["good.qxl"];
  files.files["cut.qxl"] = good.substr(0, good.size() - 5);
  files.files["altered.qxl"] = good;
  files.files["altered.qxl"][good.find("x\r\n")] = 'y';
  files.files["foreign.qxl"] = "MZ";
  files.folders["folder.qxl"] = true;
  const struct {
    const char* library;
    std::int16_t status;  // of the operations that tell libraries apart
    std::string text;
  } cases[] = {
      {"none.qxl", QXTAVI_STATUS_LIBRARY_MISSING, "Library none.qxl does not exist"},
      {"cut.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED,
       "Library cut.qxl is damaged: the end of the library is missing (the file is cut short)"},
      {"altered.qxl", QXTAVI_STATUS_LIBRARY_DAMAGED,
       "Library altered.qxl is damaged: checksum of entry w_main does not match"},
      {"foreign.qxl", QXTAVI_STATUS_NOT_A_LIBRARY, "foreign.qxl is not a library file"},
      {"folder.qxl", QXTAVI_STATUS_NOT_A_LIBRARY, "folder.qxl is not a library file (it is a folder)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    const std::string before = files.files.count(c.library) ? files.files[c.library] : "";
    std::string comments = "untouched";
    LibraryEntry entry;
    EXPECT_EQ(QXTAVI_STATUS_LIBRARY_MISSING,
              store.Directory(session, c.library, &comments, [](const LibraryEntry&) { FAIL(); }));
    EXPECT_EQ(c.text, ErrorText());
    EXPECT_EQ("untouched", comments);
    EXPECT_EQ(QXTAVI_STATUS_LIBRARY_MISSING, Hierarchy(c.library, "w_main", 2));
    EXPECT_EQ(c.text, ErrorText());
    EXPECT_EQ(c.status, store.ReadEntry(session, c.library, "w_main", 2, &entry));
    EXPECT_EQ(c.status, store.ExportEntry(session, c.library, "w_main", 2, 100, &entry));
    texts.clear();
    EXPECT_EQ(c.status, Import(c.library, "w_main", 2, "x\r\n"));
    EXPECT_EQ(c.text, ErrorText());
    EXPECT_THAT(texts, IsEmpty());
    EXPECT_EQ(before, files.files.count(c.library) ? files.files[c.library] : "");
  }
}

TEST_F(Store, HierarchiesReachIntoTheSessionsLibraries) {
  for (const char* library : {"app.qxl", "base.qxl", "root.qxl"}) ASSERT_EQ(0, store.NewLibrary(session, library, ""));
  ASSERT_EQ(0, Import("app.qxl", "w_main", 2, Lines({"global type w_main from w_base", "end type"})));
  // Not the class: same name, other type, declaring nothing.
  ASSERT_EQ(0, Import("base.qxl", "w_base", 1, "x\r\n"));
  ASSERT_EQ(0, Import("base.qxl", "w_base", 2, Lines({"global type w_base from w_root", "end type"})));
  ASSERT_EQ(0, Import("root.qxl", "w_root", 2, Lines({"global type w_root from window", "end type"})));
  files.files["broken.qxl"] = "MZ";
  const char* libraries[] = {"missing.qxl", "broken.qxl", "base.qxl", "root.qxl"};
  ASSERT_EQ(0, store.SetLibraries(session, libraries, 4));
  EXPECT_EQ(0, Hierarchy("app.qxl", "w_main", 2));
  EXPECT_THAT(texts, ElementsAre("w_main", "w_base", "w_root", "window"));
  ASSERT_EQ(0, store.SetLibraries(session, libraries, 3));
  EXPECT_EQ(0, Hierarchy("app.qxl", "w_main", 2));
  EXPECT_THAT(texts, ElementsAre("w_main", "w_base", "w_root"));
  EXPECT_EQ(QXTAVI_STATUS_NO_SUCH_ENTRY, Hierarchy("app.qxl", "w_main", 1));
  EXPECT_THAT(texts, IsEmpty());
  // Types above 10 reach the store as 0.
  ASSERT_EQ(0, Import("app.qxl", "u_plugin", 12, Lines({"global type u_plugin from w_main", "end type"})));
  EXPECT_EQ(0, Hierarchy("app.qxl", "u_plugin", 0));
  EXPECT_THAT(texts, ElementsAre("u_plugin", "w_main", "w_base", "w_root"));
}

TEST_F(Store, ReadsALibraryAgainOnlyWhenItsFileChanged) {
  ASSERT_EQ(0, store.NewLibrary(session, "app.qxl", ""));
  ASSERT_EQ(0, Import("app.qxl", "w_a", 2, Lines({"global type w_a from window", "end type"})));
  ASSERT_EQ(0, Import("app.qxl", "w_b", 2, Lines({"global type w_b from window", "end type"})));
  LibraryEntry entry;
  const int reads_before = files.reads;
  for (const char* name : {"w_a", "w_b", "w_a"}) ASSERT_EQ(0, store.ReadEntry(session, "app.qxl", name, 2, &entry));
  EXPECT_EQ(reads_before + 1, files.reads);

  ASSERT_EQ(0, Import("app.qxl", "w_a", 2, Lines({"global type w_a from w_b", "end type"})));
  ASSERT_EQ(0, store.ReadEntry(session, "app.qxl", "w_a", 2, &entry));
  EXPECT_EQ(Lines({"global type w_a from w_b", "end type"}), entry.source);
  files.files["app.qxl"] = "MZ";
  EXPECT_EQ(QXTAVI_STATUS_NOT_A_LIBRARY, store.ReadEntry(session, "app.qxl", "w_a", 2, &entry));
}

TEST_F(Store, SessionsAndArguments) {
  const LibraryStore::SessionHandle other = store.OpenSession();
  EXPECT_NE(session, other);
  const char* libraries[] = {"a", nullptr};
  EXPECT_EQ(0, store.SetLibraries(other, libraries, 1));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, store.SetLibraries(other, libraries, 2));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, store.SetLibraries(other, nullptr, 1));
  EXPECT_EQ(0, store.SetApplication(other, "first", nullptr));
  EXPECT_EQ(0, store.CloseSession(other));
  EXPECT_EQ(QXTAVI_STATUS_NOT_A_SESSION, store.CloseSession(other));
  EXPECT_EQ(QXTAVI_STATUS_REPLACE_SESSION, store.SetLibraries(other, libraries, 1));
  EXPECT_EQ(QXTAVI_STATUS_NOT_A_SESSION, store.SetApplication(other, "", ""));
  EXPECT_EQ(QXTAVI_STATUS_NOT_A_SESSION, store.NewLibrary(other, "x.qxl", ""));
  std::string text;
  EXPECT_FALSE(store.ErrorText(other, &text));
  EXPECT_EQ("Not an open session", text);

  // Failures belong to their session; a success leaves the latest failure.
  ASSERT_EQ(0, store.NewLibrary(session, "a.qxl", ""));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ENTRY_NAME, Import("a.qxl", "two words", 2, "x\r\n"));
  EXPECT_EQ("\"two words\" is not a valid entry name (1 to 255 bytes, no spaces, no control characters)", ErrorText());
  EXPECT_EQ(0, Import("a.qxl", "w", 2, "x\r\n"));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ENTRY_NAME, Import("a.qxl", nullptr, 2, "x\r\n"));
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT,
            store.ImportAndCompile(session, "a.qxl", "w", 2, "", nullptr, 4, [](const std::string&) {}));
  EXPECT_EQ("Bad source text: length 4", ErrorText());
  EXPECT_EQ(QXTAVI_STATUS_BAD_ARGUMENT, store.NewLibrary(session, "", ""));
  EXPECT_EQ("No library name", ErrorText());
}

}  // namespace
