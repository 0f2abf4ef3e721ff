/*
 * Walks the import descriptors of a module loaded in memory to find the pointer it calls a
 * function through, and overwrites that pointer. ImportPatch saves the old value before writing
 * and puts it back when destroyed, so the module must stay loaded for as long as the patch lives.
 */
#include "testing/rig/import_patch.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace rig {

void WriteImportSlot(void** slot, void* value) {
  DWORD old_protection = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old_protection);
  *slot = value;
  // VirtualProtect fails without a place for the previous protection, so the variable is reused
  // for it.
  VirtualProtect(slot, sizeof *slot, old_protection, &old_protection);
}

void** FindImportSlot(void* module, const char* imported_dll, const char* function) {
  auto* base = static_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return nullptr;
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name;
       ++import) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), imported_dll) != 0) continue;
    // The two tables run in parallel: the loader overwrites the second with addresses, so names
    // can be read only from the first.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++addresses) {
      // An import by ordinal holds a number here, not the offset of a name.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<const char*>(by_name->Name), function) == 0) {
        return reinterpret_cast<void**>(&addresses->u1.Function);
      }
    }
  }
  return nullptr;
}

ImportPatch::ImportPatch(void* module, const char* imported_dll, const char* function, void* replacement)
    : slot_(FindImportSlot(module, imported_dll, function)), original_(nullptr) {
  // A throwing constructor means the destructor does not run, so a null slot is never written.
  if (slot_ == nullptr) throw std::runtime_error(std::string("no import of ") + function + " from " + imported_dll);
  original_ = *slot_;
  WriteImportSlot(slot_, replacement);
}

ImportPatch::~ImportPatch() { WriteImportSlot(slot_, original_); }

}  // namespace rig
