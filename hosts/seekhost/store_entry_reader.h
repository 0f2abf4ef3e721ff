// A library's entries as the hosts read them for a search: from the library
// store in one read of one state of the library, where the store can do it;
// else through tavimgr, entry by entry.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/seekhost/core/entry_reader.h"
#include "hosts/seekhost/dll_bindings.h"
#include "hosts/seekhost/store_extensions.h"

namespace seekhost {

class StoreEntryReader : public EntryReader {
 public:
  explicit StoreEntryReader(seekhost::Dlls& dlls);
  ~StoreEntryReader() override;

  // Puts the libraries on tavimgr's library list, as the libraries' host
  // does before it reads them.
  bool Prepare(const std::vector<std::string>& libraries, ErrorList& errors) override;
  // The store's own read shows no boxes; tavimgr's may.
  bool ReadsOnAnyThread() const override { return store_ != nullptr; }
  Result Read(const std::string& library, const EntrySelection& selection, const Visit& visit, ErrorList& errors,
              std::int32_t* library_entries = nullptr) override;

 private:
  bool ReadThroughTavimgr(const std::string& library, const EntrySelection& selection, const Visit& visit,
                          ErrorList& errors);

  seekhost::Dlls& dlls_;
  std::thread::id callers_thread_ = std::this_thread::get_id();
  std::unique_ptr<seekhost::StoreExtensions> store_;  // null when the store cannot be reached
};

}  // namespace seekhost
