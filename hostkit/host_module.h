// Loads a DLL and reaches its exports by ordinal, as the host does: every
// export is __stdcall and every argument is passed as 32 bits. The typed
// pointers to them come from each DLL's generated table (<dll>_exports.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace hostkit {

class HostModule {
 public:
  // Loads `file_name` with LoadLibraryA; throws when the load fails.
  explicit HostModule(const std::string& file_name);
  ~HostModule();
  HostModule(const HostModule&) = delete;
  HostModule& operator=(const HostModule&) = delete;

  // The export at `ordinal`, or null when that ordinal is empty.
  void* Address(unsigned ordinal) const;
  void* AddressOf(const char* name) const;
  void* handle() const { return handle_; }
  // Frees the library now rather than at destruction.
  void Unload();

 private:
  void* handle_;
};

// Arguments as the host passes them: a pointer in 32 bits.
inline std::uint32_t Arg(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
template <typename T = char>
T* PointerFrom(std::uint32_t value) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(value));
}

}  // namespace hostkit
