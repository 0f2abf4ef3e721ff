// How library and entry names compare. The comparison belongs to the platform
// (the C run-time's multibyte rules in the code page of the moment), so the
// cache is given it rather than knowing it.
#pragma once

#include <cstdint>
#include <string>

namespace tavimgr {

class NameRules {
 public:
  virtual ~NameRules() = default;

  // Changes whenever Equal or Key may answer differently from before (the
  // host switched code page, say). Asked once per lookup.
  virtual std::uint32_t Generation() const = 0;

  virtual bool Equal(const char* a, const char* b) const = 0;

  // A hash key for `name`: names that are Equal get the same key. Names that
  // are not may share one; lookups confirm with Equal.
  virtual void Key(const char* name, std::string& key) const = 0;
};

}  // namespace tavimgr
