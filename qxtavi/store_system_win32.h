// The store's view of the system through the Windows API.
#pragma once

#include "qxtavi/core/store_system.h"

namespace qxtavi {

class Win32StoreSystem : public StoreSystem {
 public:
  PathKind Kind(const std::string& path) override;
  bool IsEmptyFile(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool IsReadOnlyFile(const std::string& path) override;
  bool IsInReadOnlyFolder(const std::string& path) override;
  std::string DatabaseName(const std::string& path) override;
  std::int64_t SecondsSince1970() override;
  bool IsLeadByte(unsigned char byte) override;
};

}  // namespace qxtavi
