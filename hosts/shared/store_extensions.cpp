#include "store_extensions.h"

#include <stdexcept>

namespace libseek {
namespace {

using U32 = StoreExtensions::U32;

// qxtavi's ordinals
constexpr unsigned kCloseSession = 3;
constexpr unsigned kGetErrorText = 4;
constexpr unsigned kOpenSession = 43;
constexpr unsigned kDeleteEntry = 45;
constexpr unsigned kRenameEntry = 46;

constexpr int kErrorTextSize = 1024;

using host::Arg;

template <typename R, typename... A>
auto OptionalExport(const host::HostModule& module, unsigned ordinal) {
  return reinterpret_cast<R(__stdcall*)(A...)>(module.Address(ordinal));
}

}  // namespace

StoreExtensions::StoreExtensions()
    : close_session_(store_.Export<std::int16_t(U32)>(kCloseSession)),
      get_error_text_(store_.Export<std::int16_t(U32, U32, U32)>(kGetErrorText)),
      delete_entry_(OptionalExport<std::int16_t, U32, U32, U32>(store_, kDeleteEntry)),
      rename_entry_(OptionalExport<std::int16_t, U32, U32, U32, U32>(store_, kRenameEntry)),
      session_(store_.Export<U32()>(kOpenSession)()) {
  if (session_ == 0) throw std::runtime_error("the library store opens no session");
}

StoreExtensions::~StoreExtensions() { close_session_(session_); }

std::optional<StoreResult> StoreExtensions::DeleteEntry(const std::string& library, const std::string& entry) {
  if (delete_entry_ == nullptr) return std::nullopt;
  return Result(delete_entry_(session_, Arg(library.c_str()), Arg(entry.c_str())));
}

std::optional<StoreResult> StoreExtensions::RenameEntry(const std::string& library, const std::string& entry,
                                                        const std::string& new_name) {
  if (rename_entry_ == nullptr) return std::nullopt;
  return Result(rename_entry_(session_, Arg(library.c_str()), Arg(entry.c_str()), Arg(new_name.c_str())));
}

StoreResult StoreExtensions::Result(std::int16_t status) {
  StoreResult result;
  result.status = status;
  if (status != 0) {
    char text[kErrorTextSize] = "";
    get_error_text_(session_, Arg(text), static_cast<U32>(kErrorTextSize));
    result.error_text = text;
  }
  return result;
}

}  // namespace libseek
