// What the export tables generated from each DLL's .signatures file stand on
// (cmake/WriteExportTable.cmake): binding one export by ordinal, the record of
// an export's signature, and the compile-time check of a signature against the
// DLL's C header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "hostkit/host_module.h"

namespace hostkit {

// The kinds of a .signatures file, spelt as there so that the generated code
// can name them.
enum class ExportKind { k_void, k_long, k_word, k_ptr, k_str };

// One export as its .signatures line gives it.
struct ExportSignature {
  unsigned ordinal;
  const char* name;
  unsigned argument_bytes;
  const char* result;     // "word", "long", "ptr" or "void"
  const char* arguments;  // the kinds, separated by spaces
};

enum class Binding {
  kEvery,    // a missing export is an error
  kPresent,  // a missing export is left null
};

// Puts the export of `module` at `ordinal` in `*slot`; when that ordinal is
// empty, throws naming the export, or with Binding::kPresent leaves the slot
// null.
template <typename Pointer>
void BindExport(const HostModule& module, const char* file_name, unsigned ordinal, const char* name, Binding binding,
                Pointer* slot) {
  void* const address = module.Address(ordinal);
  if (address == nullptr && binding == Binding::kEvery) {
    throw std::runtime_error(std::string(file_name) + " has no " + name + " (ordinal " + std::to_string(ordinal) + ")");
  }
  *slot = reinterpret_cast<Pointer>(address);
}

namespace signature_check {

// A value of each argument kind, for calls in unevaluated operands only: a
// header's parameter of another kind does not take it (a pointer takes no
// long, an integer no address), and a parameter that is left over or missing
// fails the call.
template <ExportKind kind>
auto Argument() {
  if constexpr (kind == ExportKind::k_long || kind == ExportKind::k_word) {
    return std::int32_t{};
  } else if constexpr (kind == ExportKind::k_str) {
    return static_cast<char*>(nullptr);
  } else {
    return nullptr;
  }
}

// Whether a result of type R is of that kind.
template <typename R>
constexpr bool Gives(ExportKind kind) {
  if constexpr (std::is_void_v<R>) {
    return kind == ExportKind::k_void;
  } else if constexpr (std::is_pointer_v<R>) {
    return kind == ExportKind::k_ptr;
  } else if constexpr (std::is_same_v<R, std::int16_t>) {
    return kind == ExportKind::k_word;
  } else {
    return kind == ExportKind::k_long && std::is_integral_v<R> && sizeof(R) == 4;
  }
}

}  // namespace signature_check
}  // namespace hostkit
