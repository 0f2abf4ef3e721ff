// The files of a library folder as export --all writes them and import --all
// reads them: each file written whole to a temporary file in the folder and
// then renamed over the old one, so that a killed or failing export leaves
// every file old or new and whole; nothing written or read through a
// symbolic link or reparse point that leads out of the folder.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace libseek {

class LibraryFolderFiles {
 public:
  // The folder, made (with the folders it lies in) when `make` and it is
  // missing; false with `error` set when it cannot be made or opened.
  bool Open(const std::string& folder, bool make, std::string* error);

  const std::string& folder() const { return folder_; }
  // Whether Open made the folder.
  bool made() const { return made_; }
  // Removes the folder if it is empty.
  void RemoveFolder();
  std::string PathOf(const std::string& file_name) const;
  bool Exists(const std::string& file_name) const;

  // Nothing when `file_name` in the folder is missing or a file of the
  // folder itself; else why not (a link or reparse point that leads to...).
  std::optional<std::string> LeadsElsewhere(const std::string& file_name) const;

  // Whether `file_name` in the folder holds exactly `bytes`, read from the
  // folder itself (false when it is missing or cannot be read); with
  // `refusal` set, and false, when it is a link or reparse point, as
  // LeadsElsewhere tells. The handle it reads from is the one it checks.
  bool Holds(const std::string& file_name, std::string_view bytes, std::optional<std::string>* refusal) const;

  // Nothing when `file_name` is a file of the folder, or a link to one within
  // it; else why not (a link that leads out of the folder, to ...).
  std::optional<std::string> LeadsOutside(const std::string& file_name) const;

  // The whole file, read from the folder itself; nothing, with `error`, when
  // it cannot be read or leads out of the folder.
  std::optional<std::string> Read(const std::string& file_name, std::string* error) const;

  // LeadsOutside of each file, on a few threads: an open and the question
  // where it leads cost the Wine server's round trips, which overlap.
  std::vector<std::optional<std::string>> EachLeadingOutside(const std::vector<std::string>& file_names) const;

  // Writes `bytes` to a new temporary file in the folder; its name, or
  // nothing with `error` set (no file left). Threads may call it at once,
  // and Holds, but nothing else.
  std::optional<std::string> WriteTemporary(std::string_view bytes, std::string* error);
  // Renames the temporary file over `file_name` (never writing through a
  // link that `file_name` may be: the link itself is replaced).
  bool Replace(const std::string& temporary, const std::string& file_name, std::string* error);
  void Remove(const std::string& file_name);
  // Removes what a killed export left: its staging folder of temporary
  // files. Another export's stays while its process runs.
  void RemoveLeftovers();
  // Removes this export's staging folder, with what is left in it.
  void RemoveStaging();

 private:
  std::string folder_;
  std::wstring final_folder_;  // as the system resolves it, links followed
  // The names the folder held when it was opened, lower-cased, and those
  // renamed into it since.
  bool Present(const std::string& file_name) const;
  // Why the open file is not within the folder, if it is not.
  std::optional<std::string> Outside(void* handle) const;
  // Why the open file is not `file_name` of the folder itself, if it is not.
  std::optional<std::string> Elsewhere(void* handle, const std::string& file_name) const;
  std::set<std::string> present_;
  // Under Wine, the folder as a Unix path (\\?\unix\...), by which a new
  // name is made without a look through the folder for it in another case;
  // empty elsewhere.
  std::wstring unix_folder_;
  // The folder of the staging folder that temporary file `number` goes in,
  // made (with the staging folder) when it is not yet; nothing, with `error`.
  std::optional<std::string> BucketOf(unsigned number, std::string* error);
  std::mutex staging_mutex_;
  std::string staging_;  // the folder of this export's temporary files, in the folder
  unsigned buckets_made_ = 0;
  std::atomic<unsigned> next_temporary_{0};
  bool made_ = false;
};

// The files of a folder read in order, as Read reads them, by a thread of
// their own ahead of the one that takes them: the reads overlap what is done
// with each file. What is read and not yet taken stays under `max_bytes`
// (one file of any size at least), whatever the folder holds.
class FolderReadAhead {
 public:
  FolderReadAhead(const LibraryFolderFiles& files, std::vector<std::string> file_names, std::size_t max_bytes);
  ~FolderReadAhead();
  FolderReadAhead(const FolderReadAhead&) = delete;
  FolderReadAhead& operator=(const FolderReadAhead&) = delete;

  // The next file's bytes, or nothing with `error` as Read gives it.
  std::optional<std::string> Next(std::string* error);

 private:
  struct File {
    std::optional<std::string> bytes;
    std::string error;
  };
  void ReadAll();

  const LibraryFolderFiles& files_;
  const std::vector<std::string> file_names_;
  const std::size_t max_bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<File> read_;
  std::size_t bytes_held_ = 0;
  bool stop_ = false;
  std::thread reader_;
};

// Whether the name is one of the temporary files or folders of an export.
bool IsExportTemporaryName(std::string_view file_name);

}  // namespace libseek
