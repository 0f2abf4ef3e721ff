/*
 * Narrows a list of library entries to the classes of one family and puts them in the family's
 * order. Prepare reads the class relations of the libraries, has a family selected from them and
 * fills members_, which Keep and Order then look entries up in, so it has to succeed first. Keep
 * also stamps each entry with its class, ancestor and depth, and StillInFamily holds that stamp
 * against the entry's source.
 */
#include "class_relations.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>

#include "store_extensions.h"
#include "textkit/text.h"

namespace seekhost {
namespace {

std::string EntryKey(std::string_view library, std::string_view entry) {
  // The line feed keeps library "a" with entry "bc" apart from "ab" with "c". Only the entry is
  // lowered, so a library must be spelled alike in Prepare and in the entries looked up.
  return std::string(library) + '\n' + textkit::LowerAscii(entry);
}

}  // namespace

bool ReadClassRelations(const std::vector<std::string>& libraries, std::vector<ClassRelation>* relations,
                        ErrorList& errors) {
  std::optional<libseek::StoreExtensions> store;
  try {
    store.emplace();
  } catch (const std::exception& error) {
    errors.Add(std::string("cannot reach the library store for the classes: ") + error.what());
    return false;
  }
  EntrySelection selection;
  selection.with_sources = false;
  selection.with_classes = true;
  bool complete = true;
  for (const std::string& library : libraries) {
    bool told = true;
    const auto add = [&](std::string_view entry, std::string_view class_name, std::string_view ancestor_name) {
      relations->push_back({library, std::string(entry), std::string(class_name), std::string(ancestor_name)});
      // False lets the read go on to the next entry; true would end it.
      return false;
    };
    // The classes alone where the store reads them so; else with the entries.
    std::optional<ReadOutcome> outcome = store->ReadClasses(library, add);
    if (!outcome) {
      outcome = store->ReadEntries(library, selection, [&](const EntryRecord& entry) {
        if (!entry.has_classes) {
          // One record without class information is enough to stop the read and fail the whole
          // call, so that silence is not taken for a library without classes.
          told = false;
          return true;
        }
        return add(entry.name, entry.class_name, entry.ancestor_name);
      });
    }
    if (!outcome || !told) {
      errors.Add("the library store tells no classes: --in and --descendants-of need a newer qxtavi.dll");
      return false;
    }
    if (outcome->status != 0) {
      errors.Add(library + ": cannot read its classes: " + outcome->error_text, outcome->status);
      // The other libraries are still read, so one run reports each failure, but the result is
      // false even though relations holds what was gathered.
      complete = false;
    }
  }
  return complete;
}

bool StillInFamily(const LibraryEntry& entry, std::string_view source, ErrorList& errors,
                   std::string_view what_is_done) {
  // A negative depth passes without a look at the source.
  if (entry.family_depth < 0 || DeclaresClass(source, entry.class_name, entry.ancestor_name)) return true;
  errors.Add(*entry.library + ":" + entry.name +
             ": its class or ancestor changed after the library's classes were read; " + std::string(what_is_done) +
             " (run it again)");
  return false;
}

bool FamilyChoice::Prepare(const std::vector<std::string>& libraries, FamilyScope scope, const std::string& class_name,
                           ErrorList& errors, std::vector<std::string>* notes) {
  std::vector<ClassRelation> relations;
  if (!ReadClassRelations(libraries, &relations, errors)) return false;
  const ClassFamily family(libraries, std::move(relations));
  FamilySelection selection = SelectFamily(family, scope, class_name);
  if (selection.error) {
    errors.Add(*selection.error);
    return false;
  }
  for (std::string& note : selection.notes) notes->push_back(std::move(note));
  for (std::size_t i = 0; i < selection.entries.size(); ++i) {
    FamilyEntry& member = selection.entries[i];
    // The index becomes the member's rank for Order. If a key comes twice, emplace keeps the
    // first.
    members_.emplace(EntryKey(member.library, member.entry),
                     Member{i, std::move(member.class_name), std::move(member.ancestor_name), member.depth});
  }
  return true;
}

const FamilyChoice::Member* FamilyChoice::Find(const LibraryEntry& entry) const {
  const auto found = members_.find(EntryKey(*entry.library, entry.name));
  return found == members_.end() ? nullptr : &found->second;
}

void FamilyChoice::Keep(std::vector<LibraryEntry>* entries) const {
  std::vector<LibraryEntry> kept;
  for (LibraryEntry& entry : *entries) {
    const Member* member = Find(entry);
    if (member == nullptr) continue;
    entry.class_name = member->class_name;
    entry.ancestor_name = member->ancestor_name;
    entry.family_depth = member->depth;
    kept.push_back(std::move(entry));
  }
  *entries = std::move(kept);
}

void FamilyChoice::Order(std::vector<LibraryEntry>* entries) const {
  const auto order = [&](const LibraryEntry& entry) {
    const Member* member = Find(entry);
    // With three members ranked 0 to 2, an entry outside the family gets 3 and sorts behind them;
    // the stable sort keeps such entries in their given order.
    return member == nullptr ? members_.size() : member->order;
  };
  std::stable_sort(entries->begin(), entries->end(),
                   [&](const LibraryEntry& a, const LibraryEntry& b) { return order(a) < order(b); });
}

}  // namespace seekhost
