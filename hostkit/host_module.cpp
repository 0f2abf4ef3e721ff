/*
 * Owns one loaded DLL and looks up its exports by ordinal or by name. A constructor that returns
 * has a library loaded.
 */
#include "hostkit/host_module.h"

#include <windows.h>

namespace hostkit {

HostModule::HostModule(const std::string& file_name) : handle_(LoadLibraryA(file_name.c_str())) {
  if (handle_ == nullptr) {
    throw std::runtime_error("LoadLibrary failed for " + file_name + ", error " + std::to_string(GetLastError()));
  }
}

HostModule::~HostModule() { Unload(); }

void HostModule::Unload() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  // Cleared so that the destructor does not free the library again after an explicit Unload.
  handle_ = nullptr;
}

void* HostModule::Address(unsigned ordinal) const {
  // The ordinal travels in the low word of the name argument.
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
}

void* HostModule::AddressOf(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace hostkit
