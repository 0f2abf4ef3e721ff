// Replaces one entry of a loaded module's import address table for the life
// of the object, so a test can make a Windows call fail inside a DLL (a
// GlobalAlloc that returns null, say) without touching the DLL.
#pragma once

namespace rig {

// The import address table entry of `module` through which it calls
// `function` of `imported_dll` (compared without regard to case), or null.
void** FindImportSlot(void* module, const char* imported_dll, const char* function);
// Writes a table entry, which the loader leaves read-only.
void WriteImportSlot(void** slot, void* value);

class ImportPatch {
 public:
  // Patches `module`'s import of `function` from `imported_dll` (compared
  // without regard to case) to `replacement`. Throws when there is no such import.
  ImportPatch(void* module, const char* imported_dll, const char* function, void* replacement);
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  void* original() const { return original_; }

 private:
  void** slot_;
  void* original_;
};

}  // namespace rig
