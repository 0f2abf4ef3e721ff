/*
 * Builds the new source of each entry in which a text or expression is found, and stores nothing
 * itself. PlanReplacementFrom checks the request, compiles the matcher and reads the libraries in
 * turn, handing each entry to PlanEntry. There the match runs on a blanked copy of the source,
 * while the new text is built from the source itself. That works because blanking keeps every byte
 * position. Trouble with one entry becomes an error line and the read goes on, but an expression
 * error during replacing empties the plan.
 */
#include "hosts/seekhost/core/replace_plan.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "hosts/seekhost/core/nul_bytes.h"

namespace seekhost {
namespace {

// Blanks every line of `text` whose context label the filter refuses, so
// that nothing there is replaced; line ends stay, and with them every
// position.
bool BlankOtherLabels(SourceRules& source_rules, std::int16_t type, const LabelFilter& labels, std::string* text) {
  const auto length = static_cast<std::int32_t>(text->size());
  std::vector<std::pair<std::int32_t, std::int32_t>> refused;
  const std::string scanned = *text;  // the scan reads a text of its own
  if (!source_rules.ScanLines(scanned, type, [&](std::int32_t start, std::int32_t size, std::string_view label) {
        if (!labels.Accepts(label)) refused.emplace_back(start, size);
      })) {
    return false;
  }
  for (const auto& [start, size] : refused) {
    // The second bound keeps a line reported past the end of the text from writing outside it. A
    // refused line (0, 4) in "ab\r\ncd" leaves two spaces, the line end and "cd".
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
    // ReplaceAllMatches gives "$" a meaning in the replacement, so each one is doubled to stand
    // for itself: "US$1" goes in as "US$$1" and comes out as "US$1".
    for (const char c : replacement) literal += c == '$' ? std::string("$$") : std::string(1, c);
    return ReplaceAllMatches(source, searched, matcher, literal, count);
  }
  return ReplaceAll(source, searched, request.patterns.front(), replacement, rules, count);
}

void PlanEntry(SourceRules& source_rules, const EntryRecord& entry, const std::string& library,
               const SearchRequest& request, const MatchRules& rules, const LineMatcher& matcher,
               const std::string& replacement, ReplacementPlan* plan, ErrorList& errors) {
  if (entry.passed_over) {
    // The index shows that it cannot hold the text.
    ++plan->entries_searched;
    return;
  }
  // Without a source there is nothing to plan: the entry is neither counted as searched nor
  // reported.
  if (entry.source == nullptr) return;
  const auto size = static_cast<std::size_t>(std::max(entry.source_size, 0));
  const std::string where = library + ":" + std::string(entry.name);
  // A source with a NUL byte inside its size is refused whole. With size 10 and the NUL at offset
  // 4, the error is given 4 and 10, and the entry is not counted.
  if (const void* nul = std::memchr(entry.source, '\0', size); nul != nullptr) {
    const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - entry.source);
    errors.Add(*CutAtNulByte(where, length, size, kRefusedWhenCut));
    return;
  }
  ++plan->entries_searched;
  std::string source(entry.source, size);
  std::string blanked;
  if (request.skip_comments && !source_rules.BlankComments(source, &blanked)) {
    errors.Add(where + ": cannot tell its comments; it is not changed");
    return;
  }
  // Must stay as long as `source`, since places found here are replaced there.
  std::string searched = request.skip_comments ? std::move(blanked) : source;
  if (!request.labels.empty() && !BlankOtherLabels(source_rules, entry.type, request.labels, &searched)) {
    errors.Add(where + ": cannot tell the labels of its lines; it is not changed");
    return;
  }
  int count = 0;
  std::string new_source = Replaced(source, searched, request, rules, matcher, replacement, &count);
  // A text replaced by itself changes nothing: nothing to store, nor to count.
  if (count == 0 || new_source == source) return;
  // Old and new source are both strings, so swapping them would still compile; the order follows
  // PlannedChange's fields.
  plan->changes.push_back({library, std::string(entry.name), entry.type, std::string(entry.comments), std::move(source),
                           std::move(new_source), count});
}

}  // namespace

ReplacementPlan PlanReplacementFrom(EntryReader& reader, SourceRules& source_rules, const SearchRequest& request,
                                    const MatchRules& rules, const std::string& replacement,
                                    const ErrorHandler& on_error, const std::function<bool()>& keep_going) {
  ReplacementPlan plan;
  ErrorList errors(&plan.errors, on_error);
  if (request.patterns.size() != 1 || (request.patterns.front().empty() && !request.regex)) {
    errors.Add("replace takes one text or regular expression to replace");
    return plan;
  }
  std::optional<LineMatcher> matcher;
  try {
    MatchRules matched = rules;
    // Cleared in the matcher's copy only; PlanEntry still gets the caller's `rules`.
    matched.whole_line = false;
    matcher.emplace(request.patterns, matched, request.regex);
  } catch (const RegexError& error) {
    errors.Add("not a regular expression: " + std::string(error.what()));
    return plan;
  }
  if (!reader.Prepare(request.libraries, errors)) return plan;
  EntrySelection selection;
  selection.name = request.entry_glob;
  selection.name_is_pattern = true;
  selection.type = request.entry_type;
  selection.cut_sources_refused = true;
  // An inverted request sets no candidate text, so the index is not asked to narrow the read.
  if (!request.invert) {
    if (const std::optional<std::string> index_text = matcher->IndexText(request.skip_comments)) {
      selection.candidate_text = *index_text;
    }
  }
  // Carries the error's text out of the read callback, which ends the read by returning true.
  std::optional<std::string> unreplaceable;
  for (const std::string& library : request.libraries) {
    reader.Read(
        library, selection,
        [&](const EntryRecord& entry) {
          if (keep_going && !keep_going()) {
            plan.cancelled = true;
            return true;
          }
          // Nothing may be thrown through the reader: the store calls back.
          try {
            PlanEntry(source_rules, entry, entry.library != nullptr ? *entry.library : library, request, rules,
                      *matcher, replacement, &plan, errors);
          } catch (const RegexError& error) {
            unreplaceable = error.what();
            return true;
          }
          return false;
        },
        errors);
    if (unreplaceable) {
      // A replacement that names a group the expression lacks: nothing is planned.
      errors.Add("cannot replace: " + *unreplaceable);
      // Drops the changes of libraries already read too, so that no partial plan is left.
      plan.changes.clear();
      return plan;
    }
    // Changes planned before the cancel stay in the plan.
    if (plan.cancelled) return plan;
  }
  // Entries passed over by the index count as searched, so a text found nowhere does not raise
  // this error.
  if (plan.entries_searched == 0 && errors.empty() && (!request.entry_glob.empty() || request.entry_type)) {
    errors.Add("no entry of the libraries passes the filters (--entry '" + request.entry_glob + "'" +
               (request.entry_type ? ", --type " + std::to_string(*request.entry_type) : "") + ")");
  }
  return plan;
}

}  // namespace seekhost
