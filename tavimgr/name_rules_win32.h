#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tavimgr/core/name_rules.h"

namespace tavimgr {

// Names compare as the C run-time's _mbsicmp compares them, in the multibyte
// code page (and, for single-byte code pages, the locale) in force at the
// moment of the call; the host may switch either between calls.
class MultibyteNameRules : public NameRules {
 public:
  MultibyteNameRules();
  ~MultibyteNameRules() override;

  std::uint32_t Generation() const override;
  bool Equal(const char* a, const char* b) const override;
  void Key(const char* name, std::string& key) const override;

 private:
  struct FoldTable;
  const FoldTable& CurrentTable() const;

  // One table per code page and locale met so far, so that a host switching
  // back and forth does not pay for a rebuild each time.
  mutable std::map<std::pair<int, std::string>, std::unique_ptr<FoldTable>> tables_;
  mutable const FoldTable* current_ = nullptr;
  mutable std::pair<int, std::string> current_rules_;
};

}  // namespace tavimgr
