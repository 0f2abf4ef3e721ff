/*
 * Reads which class each library entry holds and which ancestor it has, picks the members of one
 * family from that, and narrows listings and reads to them. Preparing a choice builds the
 * relations, the members and an index from library and entry name to member; listing, filtering,
 * ordering and reading all look things up there, so it has to succeed first. Entries given out
 * point into the kept relations, so the choice must outlive them. Libraries can change after the
 * classes were read, so class and ancestor are compared again when an entry is read.
 */
#include "hosts/seekhost/class_relations.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>

#include "hosts/seekhost/core/glob.h"
#include "hosts/seekhost/store_extensions.h"

namespace seekhost {
// Appends to `relations` views into `texts`, so `texts` must not grow or be freed while they are
// in use. A library that cannot be read makes the result false, but the others are still read and
// their relations delivered.
bool ReadClassRelations(const std::vector<std::string>& libraries, std::vector<ClassRelation>* relations,
                        std::vector<char>* texts, ErrorList& errors, std::vector<EntryFacts>* facts) {
  std::optional<seekhost::StoreExtensions> store;
  try {
    store.emplace();
  } catch (const std::exception& error) {
    errors.Add(std::string("cannot reach the library store for the classes: ") + error.what());
    return false;
  }
  // Each name appended to `texts`, by its offset: the relations view them
  // once every name is in.
  struct Stretch {
    std::size_t at, size;
  };
  struct Read {
    std::size_t library;
    Stretch entry, class_name, ancestor_name;
  };
  std::vector<Read> read;
  // Returns an offset and not a view, because a later insert may move the buffer. Into empty
  // `texts`, "w_main" and then "window" give {0, 6} and {6, 6}.
  const auto keep = [&](std::string_view text) {
    const Stretch stretch{texts->size(), text.size()};
    texts->insert(texts->end(), text.begin(), text.end());
    return stretch;
  };
  EntrySelection selection;
  selection.with_sources = false;
  selection.with_classes = true;
  bool complete = true;
  for (std::size_t place = 0; place < libraries.size(); ++place) {
    const std::string& library = libraries[place];
    bool told = true;
    const auto add = [&](std::string_view entry, std::string_view class_name, std::string_view ancestor_name) {
      // Mostly the entry is named as its class: kept once.
      const Stretch class_stretch = keep(class_name);
      const Stretch entry_stretch = entry == class_name ? class_stretch : keep(entry);
      read.push_back({place, entry_stretch, class_stretch, keep(ancestor_name)});
      return false;
    };
    // The classes alone where the store reads them so and nothing else is
    // asked for; else with the entries.
    std::optional<ReadOutcome> outcome;
    // The class-only read passes no type or size, so it will not do when the caller wants facts.
    // If it gives no outcome, the entries are read instead.
    if (facts == nullptr) outcome = store->ReadClasses(library, add);
    if (!outcome) {
      outcome = store->ReadEntries(library, selection, [&](const EntryRecord& entry) {
        if (!entry.has_classes) {
          told = false;
          return true;
        }
        // Entries without a class are left out before either list grows.
        if (entry.class_name.empty()) return false;
        // Pushed together with the relation, so that for lists that start empty the same index
        // finds both; List depends on this.
        if (facts != nullptr) facts->push_back({entry.type, entry.source_size});
        return add(entry.name, entry.class_name, entry.ancestor_name);
      });
    }
    // A store that tells no classes ends the whole read, whereas a failed status below costs just
    // that library.
    if (!outcome || !told) {
      errors.Add("the library store tells no classes: --in and --descendants-of need a newer qxtavi.dll");
      return false;
    }
    if (outcome->status != 0) {
      errors.Add(library + ": cannot read its classes: " + outcome->error_text, outcome->status);
      complete = false;
    }
  }
  // Taken once the last name is in, when the buffer no longer moves.
  const char* const bytes = texts->data();
  const auto view = [&](Stretch stretch) { return std::string_view(bytes + stretch.at, stretch.size); };
  relations->reserve(relations->size() + read.size());
  for (const Read& one : read) {
    relations->push_back({one.library, view(one.entry), view(one.class_name), view(one.ancestor_name)});
  }
  return complete;
}

// Checks the source about to be worked on against the relation that chose the entry. Entries not
// chosen by family carry no relation and pass; a mismatch is reported, and false tells the caller
// to leave the entry alone.
bool StillInFamily(const LibraryEntry& entry, std::string_view source, ErrorList& errors,
                   std::string_view what_is_done) {
  const ClassRelation* chosen_by = entry.family_class;
  if (chosen_by == nullptr || DeclaresClass(source, chosen_by->class_name, chosen_by->ancestor_name)) return true;
  errors.Add(*entry.library + ":" + entry.name +
             ": its class or ancestor changed after the library's classes were read; " + std::string(what_is_done) +
             " (run it again)");
  return false;
}

// Any library that cannot be read fails the whole preparation, since a missing relation could cut
// descendants off from the family. `listing` must be true if List is to be called later, as it has
// the types and sizes read too.
bool FamilyChoice::Prepare(const std::vector<std::string>& libraries, FamilyScope scope, const std::string& class_name,
                           ErrorList& errors, std::vector<std::string>* notes, bool listing) {
  std::vector<ClassRelation> relations;
  std::vector<char> texts;
  if (!ReadClassRelations(libraries, &relations, &texts, errors, listing ? &facts_ : nullptr)) return false;
  // `texts` is moved along with the relations because they view its characters: a moved vector
  // hands over its buffer, so the views stay good.
  family_.emplace(libraries, std::move(relations), std::move(texts));
  FamilyMembers chosen = SelectMembers(*family_, scope, class_name);
  if (chosen.error) {
    errors.Add(*chosen.error);
    return false;
  }
  for (std::string& note : chosen.notes) notes->push_back(std::move(note));
  members_ = std::move(chosen.members);
  // emplace keeps the first place of a library named twice.
  for (std::size_t i = 0; i < libraries.size(); ++i) library_places_.emplace(libraries[i], i);
  places_.resize(libraries.size());
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const ClassRelation& relation = family_->relations()[members_[i].relation];
    // Maps the entry name to its index in `members_`, within the library's own table, so equal
    // names in different libraries stay apart.
    places_[relation.library].emplace(relation.entry, i);
  }
  return true;
}

// Null means that the library was not among those prepared or that the entry is outside the
// family.
const FamilyMember* FamilyChoice::MemberOf(const std::string& library, std::string_view entry) const {
  const auto place = library_places_.find(library);
  if (place == library_places_.end()) return nullptr;
  const auto& by_name = places_[place->second];
  const auto found = by_name.find(entry);
  return found == by_name.end() ? nullptr : &members_[found->second];
}

EntryReader::Result FamilyEntryReader::Read(const std::string& library, const EntrySelection& selection,
                                            const Visit& visit, ErrorList& errors, std::int32_t* library_entries) {
  // Classes are asked for even if the caller did not want them, since the callback compares them
  // with the relation.
  EntrySelection with_classes = selection;
  with_classes.with_classes = true;
  const auto chosen = [&](const EntryRecord& entry) {
    const FamilyMember* member = family_.MemberOf(library, entry.name);
    if (member == nullptr) return false;
    const ClassRelation& relation = family_.RelationOf(*member);
    const NoCaseEqual same;
    // Without classes in the record there is nothing to compare, and the entry goes on to the
    // visitor. Names compare without regard to case.
    if (entry.has_classes &&
        !(same(entry.class_name, relation.class_name) && same(entry.ancestor_name, relation.ancestor_name))) {
      errors.Add(library + ":" + std::string(entry.name) +
                 ": its class or ancestor changed after the library's classes were read; passed over (run it again)");
      return false;
    }
    return visit(entry);
  };
  return reader_.Read(library, with_classes, chosen, errors, library_entries);
}

// Builds entries from what Prepare read, without going back to the store, in member order. A
// negative `type` admits every type.
void FamilyChoice::List(std::size_t place, const std::string& library, const std::string& glob, std::int32_t type,
                        std::vector<LibraryEntry>* entries) const {
  for (const FamilyMember& member : members_) {
    const ClassRelation& relation = family_->relations()[member.relation];
    // The second test covers a choice prepared without listing: its facts are empty, so nothing is
    // listed.
    if (relation.library != place || member.relation >= facts_.size()) continue;
    const EntryFacts& facts = facts_[member.relation];
    if (!MatchesGlob(glob, relation.entry) || (type >= 0 && facts.type != type)) continue;
    LibraryEntry entry;
    // Points at the caller's string, which must outlive the entries.
    entry.library = &library;
    entry.name = std::string(relation.entry);
    entry.type = facts.type;
    entry.size = facts.size;
    entry.family_class = &relation;
    entry.family_depth = member.depth;
    entries->push_back(std::move(entry));
  }
}

// The index among the members, or members_.size() for an entry outside the family, which sorts
// behind every member.
std::size_t FamilyChoice::PlaceOf(const LibraryEntry& entry) const {
  const auto library = library_places_.find(*entry.library);
  if (library == library_places_.end()) return members_.size();
  const auto& by_name = places_[library->second];
  const auto found = by_name.find(entry.name);
  return found == by_name.end() ? members_.size() : found->second;
}

// Drops entries outside the family and gives those that stay their relation and depth, which
// StillInFamily later needs. The order of the rest is unchanged.
void FamilyChoice::Keep(std::vector<LibraryEntry>* entries) const {
  const auto left_out = [&](LibraryEntry& entry) {
    const std::size_t place = PlaceOf(entry);
    if (place == members_.size()) return true;
    entry.family_class = &family_->relations()[members_[place].relation];
    entry.family_depth = members_[place].depth;
    return false;
  };
  entries->erase(std::remove_if(entries->begin(), entries->end(), left_out), entries->end());
}

// Sorts by place in the family, with the old index breaking ties. With three members and entries
// at places 2, 0, 3 and 0, the old indexes come out as 1, 3, 0, 2, the outsider last.
void FamilyChoice::Order(std::vector<LibraryEntry>* entries) const {
  std::vector<std::pair<std::size_t, std::size_t>> places;  // (member place, index) of each entry
  places.reserve(entries->size());
  for (std::size_t i = 0; i < entries->size(); ++i) places.emplace_back(PlaceOf((*entries)[i]), i);
  std::stable_sort(places.begin(), places.end());
  std::vector<LibraryEntry> ordered;
  ordered.reserve(entries->size());
  for (const auto& place : places) ordered.push_back(std::move((*entries)[place.second]));
  *entries = std::move(ordered);
}

}  // namespace seekhost
