#include "core/replace_plan.h"

#include <optional>
#include <utility>

#include "core/context_filter.h"

namespace seekhost {
namespace {

// Blanks every line of `text` whose context label the filter refuses, so
// that nothing there is replaced; line ends stay, and with them every
// position.
bool BlankOtherLabels(ReplaceSources& sources, const LibraryEntry& entry, const LabelFilter& labels,
                      std::string* text) {
  const auto length = static_cast<std::int32_t>(text->size());
  std::vector<std::pair<std::int32_t, std::int32_t>> refused;
  const std::string scanned = *text;  // the scan reads a text of its own
  if (!sources.ScanLines(scanned, entry.type, [&](std::int32_t start, std::int32_t size, std::string_view label) {
        if (!labels.Accepts(label)) refused.emplace_back(start, size);
      })) {
    return false;
  }
  for (const auto& [start, size] : refused) {
    for (std::int32_t at = start; at < start + size && at < length; ++at) {
      char& byte = (*text)[static_cast<std::size_t>(at)];
      if (byte != '\r' && byte != '\n') byte = ' ';
    }
  }
  return true;
}

// The source with the replacement made: by the matcher's expression, or the
// one plain text.
std::string Replaced(const std::string& source, const std::string& searched, const SearchRequest& request,
                     const MatchRules& rules, const LineMatcher& matcher, const std::string& replacement, int* count) {
  if (matcher.regex()) {
    if (request.regex) return ReplaceAllMatches(source, searched, matcher, replacement, count);
    // A plain text that only an expression matches: its NEW is plain too.
    std::string literal;
    for (const char c : replacement) literal += c == '$' ? std::string("$$") : std::string(1, c);
    return ReplaceAllMatches(source, searched, matcher, literal, count);
  }
  return ReplaceAll(source, searched, request.patterns.front(), replacement, rules, count);
}

void PlanEntry(ReplaceSources& sources, const LibraryEntry& entry, const SearchRequest& request,
               const MatchRules& rules, const LineMatcher& matcher, const std::string& replacement,
               ReplacementPlan* plan, ErrorList& errors) {
  std::string source;
  if (!sources.Read(entry, errors, &source)) return;
  ++plan->entries_searched;
  const std::string where = *entry.library + ":" + entry.name;
  // Chosen for a family by the class it declared when the classes were read.
  if (const ClassRelation* chosen_by = entry.family_class;
      chosen_by != nullptr && !DeclaresClass(source, chosen_by->class_name, chosen_by->ancestor_name)) {
    errors.Add(where +
               ": its class or ancestor changed after the library's classes were read; not changed (run it "
               "again)");
    return;
  }
  std::string blanked;
  if (request.skip_comments && !sources.BlankComments(source, &blanked)) {
    errors.Add(where + ": cannot tell its comments; it is not changed");
    return;
  }
  std::string searched = request.skip_comments ? std::move(blanked) : source;
  if (!request.labels.empty() && !BlankOtherLabels(sources, entry, request.labels, &searched)) {
    errors.Add(where + ": cannot tell the labels of its lines; it is not changed");
    return;
  }
  int count = 0;
  std::string new_source = Replaced(source, searched, request, rules, matcher, replacement, &count);
  // A text replaced by itself changes nothing: nothing to store, nor to count.
  if (count == 0 || new_source == source) return;
  plan->changes.push_back(
      {*entry.library, entry.name, entry.type, entry.comments, source, std::move(new_source), count});
}

}  // namespace

ReplacementPlan PlanReplacementFrom(ReplaceSources& sources, const SearchRequest& request, const MatchRules& rules,
                                    const std::string& replacement, const ErrorHandler& on_error,
                                    const std::function<bool()>& keep_going) {
  ReplacementPlan plan;
  ErrorList errors(&plan.errors, on_error);
  if (request.patterns.size() != 1 || (request.patterns.front().empty() && !request.regex)) {
    errors.Add("replace takes one text or regular expression to replace");
    return plan;
  }
  std::optional<LineMatcher> matcher;
  try {
    MatchRules matched = rules;
    matched.whole_line = false;
    matcher.emplace(request.patterns, matched, request.regex);
  } catch (const RegexError& error) {
    errors.Add("not a regular expression: " + std::string(error.what()));
    return plan;
  }
  if (!sources.Prepare(request, errors, &plan.notes)) return plan;
  try {
    for (const std::string& library : request.libraries) {
      std::vector<LibraryEntry> entries;
      sources.List(library, request, &entries, errors);
      for (const LibraryEntry& entry : entries) {
        if (keep_going && !keep_going()) {
          plan.cancelled = true;
          return plan;
        }
        PlanEntry(sources, entry, request, rules, *matcher, replacement, &plan, errors);
      }
    }
  } catch (const RegexError& error) {
    // A replacement that names a group the expression lacks: nothing is planned.
    errors.Add("cannot replace: " + std::string(error.what()));
    plan.changes.clear();
    return plan;
  }
  if (plan.entries_searched == 0 && errors.empty() && (!request.entry_glob.empty() || request.entry_type)) {
    errors.Add("no entry of the libraries passes the filters (--entry '" + request.entry_glob + "'" +
               (request.entry_type ? ", --type " + std::to_string(*request.entry_type) : "") + ")");
  }
  return plan;
}

}  // namespace seekhost
