// The class families a search or a replacement is confined to: every entry's
// class and ancestor read from the library store, once per library, in one
// read of each; the entries of the family asked for chosen from those listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hosts/seekhost/core/class_family.h"
#include "hosts/seekhost/core/context_filter.h"
#include "hosts/seekhost/core/entry_reader.h"
#include "hosts/seekhost/library_entries.h"

namespace seekhost {

// What the directory tells of an entry, beside its class.
struct EntryFacts {
  std::int16_t type = 0;
  std::int32_t size = 0;
};

// What each entry of each library declares, read once per library; the
// relations view the names in `texts`. With `facts`, each relation's entry's
// type and size too, from the same read. False, with an error in `errors`,
// when a library cannot be read or the store tells no classes.
bool ReadClassRelations(const std::vector<std::string>& libraries, std::vector<ClassRelation>* relations,
                        std::vector<char>* texts, ErrorList& errors, std::vector<EntryFacts>* facts = nullptr);

// False, with an error that says `what_is_done`, when the entry, chosen for
// a family, no longer declares the class and ancestor it was chosen by: a
// writer changed it since the classes were read.
bool StillInFamily(const LibraryEntry& entry, std::string_view source, ErrorList& errors,
                   std::string_view what_is_done);

// The entries of the family asked for, chosen from those listed.
class FamilyChoice {
 public:
  FamilyChoice() = default;
  FamilyChoice(const FamilyChoice&) = delete;  // places_ views into the family
  FamilyChoice& operator=(const FamilyChoice&) = delete;

  // Reads the relations; false, with an error, when they cannot be read or
  // no library defines the class. `notes` gets what the user should know
  // once (where the chain stops, a cycle).
  // With `listing`, the entries' types and sizes are read with their
  // classes, for List.
  bool Prepare(const std::vector<std::string>& libraries, FamilyScope scope, const std::string& class_name,
               ErrorList& errors, std::vector<std::string>* notes, bool listing = false);
  // Appends the family's entries of the library at that place among those
  // given, whose name matches `glob` (empty: any) and, when `type` is not
  // negative, of that type: the directory that Prepare read, in the place of
  // one more read of it.
  void List(std::size_t place, const std::string& library, const std::string& glob, std::int32_t type,
            std::vector<LibraryEntry>* entries) const;
  // Leaves only the family's entries, each with its class and depth, which
  // stay valid while the choice lives.
  void Keep(std::vector<LibraryEntry>* entries) const;
  // Puts them in the family's order: nearest first, each after its ancestor.
  void Order(std::vector<LibraryEntry>* entries) const;
  // The member that the library's entry of that name is, or null.
  const FamilyMember* MemberOf(const std::string& library, std::string_view entry) const;
  const ClassRelation& RelationOf(const FamilyMember& member) const { return family_->relations()[member.relation]; }

 private:
  // The member's place in members_, or members_.size().
  std::size_t PlaceOf(const LibraryEntry& entry) const;

  std::optional<ClassFamily> family_;
  std::vector<EntryFacts> facts_;      // by relation, with listing
  std::vector<FamilyMember> members_;  // in the family's order
  std::unordered_map<std::string, std::size_t> library_places_;
  // By library place, then by entry name in any ASCII case.
  std::vector<std::unordered_map<std::string_view, std::size_t, NoCaseHash, NoCaseEqual>> places_;
};

// Hands on only the family's entries, each read with its class and passed
// over, with an error, when its source no longer declares the class and
// ancestor it was chosen by.
class FamilyEntryReader : public EntryReader {
 public:
  FamilyEntryReader(EntryReader& reader, const FamilyChoice& family) : reader_(reader), family_(family) {}
  bool Prepare(const std::vector<std::string>& libraries, ErrorList& errors) override {
    return reader_.Prepare(libraries, errors);
  }
  bool ReadsOnAnyThread() const override { return reader_.ReadsOnAnyThread(); }
  Result Read(const std::string& library, const EntrySelection& selection, const Visit& visit, ErrorList& errors,
              std::int32_t* library_entries = nullptr) override;

 private:
  EntryReader& reader_;
  const FamilyChoice& family_;
};

}  // namespace seekhost
