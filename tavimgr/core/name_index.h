// Finds the first record, in list order, whose name equals a given name, in
// about constant time: the same answer as a scan from the start of the list,
// without the scan's cost on lists of tens of thousands of entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavimgr/core/name_rules.h"

namespace tavimgr {

template <typename Record>
class NameIndex {
 public:
  using List = std::vector<std::unique_ptr<Record>>;

  // The zero-based position of the first record of `list` whose name equals
  // `name`, or -1.
  std::int32_t Find(const List& list, const char* name, const NameRules& rules) {
    Refresh(list, rules);
    rules.Key(name, key_);
    const auto bucket = buckets_.find(key_);
    if (bucket == buckets_.end()) return -1;
    // Positions in a bucket ascend, so the first that is Equal is the scan's.
    for (const std::int32_t position : bucket->second) {
      if (rules.Equal(list[static_cast<std::size_t>(position)]->name.c_str(), name)) return position;
    }
    return -1;
  }

  // Call after appending to `list`.
  void Appended(const List& list, const NameRules& rules) { Refresh(list, rules); }

  // Call after emptying `list`.
  void Clear() {
    buckets_.clear();
    indexed_ = 0;
  }

 private:
  // Catches up with records appended since the last call; starts over when
  // the rules changed, since every key may then be different.
  void Refresh(const List& list, const NameRules& rules) {
    const std::uint32_t generation = rules.Generation();
    if (generation != generation_ || indexed_ > list.size()) {
      Clear();
      generation_ = generation;
    }
    while (indexed_ < list.size()) Insert(list, indexed_, rules);
  }

  void Insert(const List& list, std::size_t position, const NameRules& rules) {
    rules.Key(list[position]->name.c_str(), key_);
    buckets_[key_].push_back(static_cast<std::int32_t>(position));
    indexed_ = position + 1;
  }

  std::unordered_map<std::string, std::vector<std::int32_t>> buckets_;
  std::size_t indexed_ = 0;
  std::uint32_t generation_ = 0;
  std::string key_;  // reused to spare an allocation per lookup
};

}  // namespace tavimgr
