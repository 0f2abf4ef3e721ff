// seek_host [SEARCH_TEXT [LIBRARY...]]
//
// Searches object libraries the way the real host does: sets the library list,
// reads each library's directory into tavimgr's cache, exports every entry's
// source, strips its comments and scans it with the context scanner, printing
// each matching line under the label of the section or script it stands in.
// The search is case-insensitive. A library is a folder of the stand-in
// library-access API. Without libraries it first makes a demonstration library
// in the temporary folder, importing two objects into it, and searches that.
// Message boxes are closed as they come and printed at the end.
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_module.h"
#include "host/message_box_capture.h"

namespace {

using host::Arg;
using host::PointerFrom;
using U32 = std::uint32_t;

struct Object {
  const char* name;
  const char* comments;
  const char* source;
};

// The default search text stands here in code, in a parameter list and, in the clicked event, in a
// comment alone. That last line shows whether comments were stripped before the scan.
const Object kDemonstrationObjects[] = {
    {"w_main", "Main window",
     "forward\r\n"
     "global type w_main from window\r\n"
     "end type\r\n"
     "type cb_ok from commandbutton within w_main\r\n"
     "end type\r\n"
     "end forward\r\n"
     "\r\n"
     "global type w_main from window\r\n"
     "integer width = 1200\r\n"
     "end type\r\n"
     "type variables\r\n"
     "integer ii_count // how many times the window opened\r\n"
     "end variables\r\n"
     "\r\n"
     "forward prototypes\r\n"
     "public function integer of_count (string as_key)\r\n"
     "end prototypes\r\n"
     "\r\n"
     "public function integer of_count (string as_key);return ii_count\r\n"
     "end function\r\n"
     "\r\n"
     "on w_main.create\r\n"
     "this.cb_ok=create cb_ok\r\n"
     "end on\r\n"
     "\r\n"
     "event open;ii_count = ii_count + 1 /* counted here */\r\n"
     "end event\r\n"
     "\r\n"
     "type cb_ok from commandbutton within w_main\r\n"
     "event clicked;close(parent) // ii_count stays\r\n"
     "end event\r\n"},
    {"u_counter", "Counter object",
     "forward\r\n"
     "global type u_counter from nonvisualobject\r\n"
     "end type\r\n"
     "end forward\r\n"
     "\r\n"
     "global type u_counter from nonvisualobject\r\n"
     "end type\r\n"
     "shared variables\r\n"
     "long il_total\r\n"
     "end variables\r\n"
     "\r\n"
     "public subroutine of_add (integer ii_count);il_total += ii_count\r\n"
     "end subroutine\r\n"},
};
constexpr U32 kDemonstrationEntryType = 1;

// Holds both DLLs and the functions taken from them by export number, with pointers passed as
// 32-bit values. A search sets the library list once, then goes through libraries, entries and
// matches in nested loops.
class Host {
 public:
  Host()
      : QXInitAppl(tavimgr_.Export<std::int16_t(U32, U32, U32, U32)>(3)),
        QXLoadObject(tavimgr_.Export<U32(U32, U32, U32)>(4)),
        QXUnloadObject(tavimgr_.Export<U32(U32)>(5)),
        QXImportObject(tavimgr_.Export<std::int16_t(U32, U32, U32, U32, U32, U32)>(7)),
        ListLibraryObjects(tavimgr_.Export<std::int16_t(U32)>(8)),
        EnumLibraryObjects(tavimgr_.Export<std::int16_t(U32)>(15)),
        GetObjectInfoFromIndex(tavimgr_.Export<std::int16_t(U32, U32, U32, U32, U32, U32)>(16)),
        CreateLibrary(tavimgr_.Export<std::int32_t(U32, U32)>(20)),
        GetSourceContext(seekutil_.Export<std::int32_t(U32, U32, U32, U32, U32, U32, U32, U32, U32)>(2)),
        GetSourceSize(seekutil_.Export<std::int32_t(U32)>(4)),
        StripComments(seekutil_.Export<U32(U32)>(6)) {}

  // Has to run before Search when no library was named. The first import that fails throws with
  // the DLL's message, and the objects imported before it stay in the library.
  void MakeDemonstrationLibrary(const std::string& library) {
    CreateLibrary(Arg(library.c_str()), Arg("Objects for seek_host to search"));  // it may be there already
    for (const Object& object : kDemonstrationObjects) {
      char message[257] = "";
      // The import takes an array of message buffers, not a buffer, hence this array of one.
      char* messages[] = {message};
      const std::int16_t status = QXImportObject(Arg(object.source), Arg(library.c_str()), Arg(object.name),
                                                 kDemonstrationEntryType, Arg(object.comments), Arg(messages));
      if (status != 0) throw std::runtime_error(std::string("cannot import ") + object.name + ": " + message);
    }
  }

  // Returns the number of matching lines over all libraries. A refused library list gives 0, the
  // same as a search that finds nothing; a library whose directory cannot be read is passed over
  // and the rest are still searched.
  int Search(const std::vector<std::string>& libraries, const std::string& search_text) {
    std::vector<const char*> library_list;
    // The list borrows the strings' own characters, so `libraries` must stay unchanged while the
    // DLL uses it.
    for (const std::string& library : libraries) library_list.push_back(library.c_str());
    if (QXInitAppl(Arg(library_list.data()), static_cast<U32>(library_list.size()), Arg(""), Arg("seek_host")) != 0) {
      return 0;
    }
    int matches = 0;
    for (const std::string& library : libraries) {
      // The directory has to be read before its entries are counted and asked for by position.
      if (ListLibraryObjects(Arg(library.c_str())) != 0) continue;
      const std::int16_t entries = EnumLibraryObjects(Arg(library.c_str()));
      // Positions run from 1 up to and including the count; a count of zero or less skips the
      // loop.
      for (std::int16_t position = 1; position <= entries; ++position) {
        char name[256] = "", comments[256] = "";
        std::int16_t entry_type = 0;
        std::int32_t entry_size = 0;
        if (GetObjectInfoFromIndex(Arg(library.c_str()), static_cast<U32>(position), Arg(name), Arg(&entry_type),
                                   Arg(comments), Arg(&entry_size)) != 0) {
          continue;
        }
        matches += SearchEntry(library, name, entry_type, search_text);
      }
    }
    return matches;
  }

 private:
  // Loads one entry, strips it, scans it and unloads it, printing as it goes. An entry that cannot
  // be loaded counts as no matches.
  int SearchEntry(const std::string& library, const char* name, std::int16_t entry_type,
                  const std::string& search_text) {
    char* block = PointerFrom(
        QXLoadObject(Arg(library.c_str()), Arg(name), static_cast<U32>(static_cast<std::int32_t>(entry_type))));
    if (block == nullptr) return 0;
    // A null result keeps the loaded block, so the entry is then searched with its comments in.
    // The size is taken after this step because the scan needs the length of the text it will
    // really read.
    if (char* stripped = PointerFrom(StripComments(Arg(block)))) block = stripped;
    const U32 length = static_cast<U32>(GetSourceSize(Arg(block)));
    constexpr U32 kNewScan = 0, kContinueScan = 1, kCaseInsensitive = 0, kReadLines = 0;
    char line[256] = "", label[512] = "";
    int matches = 0;
    // Each call gets the position the last one returned, and a negative one ends the scan. If the
    // calls return 40, 95 and -1, two lines are printed. The first call alone starts a new scan:
    // `continuing` changes in the loop's step, after the first pass.
    for (std::int32_t position = 0, continuing = kNewScan; position >= 0; continuing = kContinueScan) {
      position =
          GetSourceContext(Arg(block), static_cast<U32>(continuing), static_cast<U32>(position),
                           Arg(search_text.c_str()), Arg(line), Arg(label), length, kCaseInsensitive, kReadLines);
      if (position >= 0) {
        ++matches;
        std::printf("%-10s %-34s | %s\n", name, label, line);
      }
    }
    // Unloaded after the last scan call, since each of them reads the block.
    QXUnloadObject(Arg(block));
    return matches;
  }

  // Members are initialised in the order they are declared, so both modules must stand above the
  // function pointers that the constructor takes from them.
  host::HostModule tavimgr_{"tavimgr.dll"};
  host::HostModule seekutil_{"seekutil.dll"};
  std::int16_t(__stdcall* const QXInitAppl)(U32, U32, U32, U32);
  U32(__stdcall* const QXLoadObject)(U32, U32, U32);
  U32(__stdcall* const QXUnloadObject)(U32);
  std::int16_t(__stdcall* const QXImportObject)(U32, U32, U32, U32, U32, U32);
  std::int16_t(__stdcall* const ListLibraryObjects)(U32);
  std::int16_t(__stdcall* const EnumLibraryObjects)(U32);
  std::int16_t(__stdcall* const GetObjectInfoFromIndex)(U32, U32, U32, U32, U32, U32);
  std::int32_t(__stdcall* const CreateLibrary)(U32, U32);
  std::int32_t(__stdcall* const GetSourceContext)(U32, U32, U32, U32, U32, U32, U32, U32, U32);
  std::int32_t(__stdcall* const GetSourceSize)(U32);
  U32(__stdcall* const StripComments)(U32);
};

std::string DemonstrationLibrary() {
  char folder[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, folder);
  // Windows ends the temporary path with a backslash, so the file name can follow directly.
  return std::string(folder) + "seek_host_demo.lib";
}

}  // namespace

int main(int argc, char** argv) {
  std::string search_text = argc > 1 ? argv[1] : "ii_count";
  // The cast to unsigned char matters: tolower is undefined for the negative values that
  // characters above 0x7F have where char is signed.
  for (char& c : search_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // With fewer than two arguments both ends of the range are argv + argc, which gives an empty
  // list. With argc at 4, argv[2] and argv[3] become the libraries.
  std::vector<std::string> libraries(argv + (argc > 2 ? 2 : argc), argv + argc);
  // The boxes that tell the user of a failure are shown on a display a host
  // run from a terminal may not have; they are closed at once and printed.
  host::MessageBoxCapture boxes;
  int status = 0;
  try {
    // Host lives inside the try block, so a DLL or export that cannot be had is reported like
    // other failures, and the modules are gone before the captured boxes are printed.
    Host host;
    if (libraries.empty()) {
      // Added to the list first, so that the library made is the very one searched next.
      libraries.push_back(DemonstrationLibrary());
      host.MakeDemonstrationLibrary(libraries.back());
    }
    std::printf("searching %u libraries for \"%s\"\n", static_cast<unsigned>(libraries.size()), search_text.c_str());
    const int matches = host.Search(libraries, search_text);
    std::printf("%d matching lines\n", matches);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "seek_host: %s\n", error.what());
    // Set for exceptions alone: a search without matches, or one that passed over libraries, still
    // exits with 0.
    status = 1;
  }
  // Runs after success and failure alike, so a box that explains an error is printed below the
  // error line.
  for (const host::MessageBoxSeen& box : boxes.boxes()) {
    std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
  }
  return status;
}
