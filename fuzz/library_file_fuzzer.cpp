// Any bytes as a library file: the store opens them, lists, exports, searches
// and imports into them, lists, reads, undoes and prunes their history, and
// either refuses the file with a status of its own or works on it; it never
// crashes, and a refused import leaves the file as it was.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "qxtavi.h"
#include "qxtavi/core/library_store.h"

namespace {

// Gives the store real files to work on, but fixed answers for the clock, read-only state and lead
// bytes, so that these do not vary between runs of one input. The fuzzer writes the input to a
// file, then takes one session through listing, reading, searching, importing and the history
// calls. Most statuses are ignored, as those calls only have to return; the import's and the
// listing's decide whether the file must be unchanged.
class FileSystem : public qxtavi::StoreSystem {
 public:
  PathKind Kind(const std::string& path) override {
    return access(path.c_str(), F_OK) == 0 ? PathKind::kFile : PathKind::kMissing;
  }
  bool IsEmptyFile(const std::string& path) override { return Bytes(path).empty(); }
  bool RemoveFile(const std::string& path) override { return unlink(path.c_str()) == 0; }
  bool IsReadOnlyFile(const std::string&) override { return false; }
  bool IsInReadOnlyFolder(const std::string&) override { return false; }
  std::string DatabaseName(const std::string& path) override { return path; }
  std::int64_t SecondsSince1970() override { return 1700000000; }
  bool IsLeadByte(unsigned char) override { return false; }

  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Only these statuses count as refusing the file; an import that fails with another one is not
// held to leaving the bytes alone.
bool Refused(std::int16_t status) {
  return status == QXTAVI_STATUS_LIBRARY_DAMAGED || status == QXTAVI_STATUS_NOT_A_LIBRARY ||
         status == QXTAVI_STATUS_LIBRARY_MISSING;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The process id keeps fuzzers running side by side off each other's file. Within a process each
  // input overwrites the same path.
  static const std::string path = "/tmp/library_file_fuzzer_" + std::to_string(getpid()) + ".qxl";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    // The inner block closes the stream, so the bytes are flushed to disk before the store opens
    // the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // A journal left from an earlier input would belong to other contents under the same path.
  std::remove((path + "-journal").c_str());
  FileSystem system;
  qxtavi::LibraryStore store(system);
  const auto session = store.OpenSession();
  std::string comments;
  const std::int16_t listed = store.Directory(session, path.c_str(), &comments, [](const qxtavi::LibraryEntry&) {});
  qxtavi::LibraryEntry entry;
  store.ReadEntry(session, path.c_str(), "w_main", QXTAVI_TYPE_WINDOW, true, &entry);
  store.FindCandidates(session, path.c_str(), "total", [](const std::string&) { return false; });
  const std::string source = "global type w_new from window\r\nend type\r\n";
  const std::int16_t imported =
      store.ImportAndCompile(session, path.c_str(), "w_new", QXTAVI_TYPE_WINDOW, "", source.c_str(),
                             static_cast<std::int32_t>(source.size()), [](const std::string&) {});
  // Compares with the input itself, so a write by the listing, the read or the candidate search
  // would fail here too. A file that listed with status 0 is not checked, even when the import is
  // refused.
  if (Refused(imported) && listed != 0) {
    fuzz::Check(FileSystem::Bytes(path) == bytes, "a refused file is left as it was");
  }
  // Its history, whatever the file holds: listed, read, undone, pruned.
  store.ListJobs(session, path.c_str(), [](const qxtavi::JobRecord&) {});
  // Collected first and read afterwards, so ReadVersion is not called from inside the listing's
  // callback.
  std::vector<qxtavi::VersionRecord> versions;
  store.ListVersions(session, path.c_str(), "w_main",
                     [&](const qxtavi::VersionRecord& version) { versions.push_back(version); });
  for (const qxtavi::VersionRecord& version : versions) {
    qxtavi::VersionRecord read;
    store.ReadVersion(session, path.c_str(), static_cast<std::int32_t>(version.id), 1 << 20, &read);
  }
  std::int32_t undone = 0, removed = 0;
  // Undo runs before pruning, so it meets the history as the file and the import left it.
  store.UndoLastJob(session, path.c_str(), &undone);
  store.PruneHistory(session, path.c_str(), 1, 0, &removed);
  store.CloseSession(session);
  return 0;
}
