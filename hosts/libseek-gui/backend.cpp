#include "backend.h"

#include <algorithm>
#include <cctype>

#include "core/entry_types.h"
#include "core/text.h"
#include "qxtavi.h"

namespace seekgui {
namespace {

constexpr std::size_t kNameBufferSize = 256;
constexpr std::size_t kCommentsBufferSize = 256;
constexpr std::size_t kLineBufferSize = 256;
constexpr std::size_t kLabelBufferSize = 512;
constexpr std::size_t kStoreTextSize = 257;
constexpr std::int16_t kNoDirectory = QXTAVI_STATUS_LIBRARY_MISSING;
constexpr char kApplicationName[] = "libseek-gui";

// Zeroed buffers for the DLLs' string arrays, read up to the first that
// stayed empty.
class TextBuffers {
 public:
  TextBuffers(std::size_t count, std::size_t size) : storage_(count * size, '\0') {
    for (std::size_t i = 0; i < count; ++i) pointers_.push_back(&storage_[i * size]);
  }
  char* const* array() const { return pointers_.data(); }
  std::vector<std::string> Filled() const {
    std::vector<std::string> texts;
    for (const char* text : pointers_) {
      if (*text == '\0') break;
      texts.emplace_back(text);
    }
    return texts;
  }

 private:
  std::string storage_;
  std::vector<char*> pointers_;
};

struct Entry {
  const std::string* library;
  std::string name;
  std::int16_t type = 0;
  std::string comments;
};

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// * and ? over entry names, ignoring ASCII case as the store does.
bool GlobMatches(std::string_view glob, std::string_view name) {
  if (glob.empty()) return true;
  std::size_t g = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (g < glob.size() && (glob[g] == '?' || std::tolower(static_cast<unsigned char>(glob[g])) ==
                                                  std::tolower(static_cast<unsigned char>(name[n])))) {
      ++g, ++n;
    } else if (g < glob.size() && glob[g] == '*') {
      star = g++, resume = n;
    } else if (star != std::string_view::npos) {
      g = star + 1, n = ++resume;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

// Where `pattern` occurs in `text`, none overlapping.
std::vector<std::pair<std::int32_t, std::int32_t>> Occurrences(const std::string& text, const std::string& pattern,
                                                               bool ignore_case, bool whole_word) {
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
  if (pattern.empty()) return spans;
  const std::string haystack = ignore_case ? libseek::LowerAscii(text) : text;
  const std::string needle = ignore_case ? libseek::LowerAscii(pattern) : pattern;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;) {
    const std::size_t end = at + needle.size();
    const bool bounded =
        (at == 0 || !IsWordCharacter(text[at - 1])) && (end == text.size() || !IsWordCharacter(text[end]));
    if (!whole_word || bounded) {
      spans.emplace_back(static_cast<std::int32_t>(at), static_cast<std::int32_t>(needle.size()));
      at = haystack.find(needle, end);
    } else {
      at = haystack.find(needle, at + 1);
    }
  }
  return spans;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

bool Backend::UseLibraries(const std::vector<std::string>& libraries, std::string* error) {
  const std::int16_t status = dlls_.QXInitAppl(libraries, "", kApplicationName);
  if (status != 0) *error = "cannot set the library list (status " + std::to_string(status) + ")";
  return status == 0;
}

SearchOutcome Backend::Search(const SearchRequest& request, const std::function<bool(const SearchHit&)>& on_hit,
                              const std::function<bool(const SearchProgress&)>& on_progress) {
  SearchOutcome outcome;
  std::string error;
  if (request.regex) {
    outcome.errors.push_back("regular expressions are not available yet");
    return outcome;
  }
  if (!UseLibraries(request.libraries, &error)) {
    outcome.errors.push_back(error);
    return outcome;
  }
  std::vector<Entry> entries;
  for (const std::string& library : request.libraries) {
    const std::int16_t status = dlls_.ListLibraryObjects(library);
    if (status != 0) {
      if (status == kNoDirectory) dlls_.QXTAVIDisplayError(status);
      outcome.errors.push_back(library + ": cannot read the library (status " + std::to_string(status) + ")");
      continue;
    }
    const std::int16_t count = dlls_.EnumLibraryObjects(library);
    for (std::int16_t position = 1; position <= count && position > 0; ++position) {
      char name[kNameBufferSize] = "";
      char comments[kCommentsBufferSize] = "";
      Entry entry{&library, "", 0, ""};
      std::int32_t size = 0;
      if (dlls_.GetObjectInfoFromIndex(library, position, name, &entry.type, comments, &size) != 0) continue;
      entry.name = name;
      entry.comments = comments;
      if (!GlobMatches(request.entry_glob, entry.name)) continue;
      if (request.entry_type && *request.entry_type != entry.type) continue;
      entries.push_back(std::move(entry));
    }
  }
  outcome.entries_total = entries.size();
  const std::string pattern = request.patterns.empty() ? std::string() : request.patterns.front();
  const std::string search_text = request.ignore_case ? libseek::LowerAscii(pattern) : pattern;
  for (const Entry& entry : entries) {
    if (!on_progress({outcome.entries_done, outcome.entries_total})) {
      outcome.cancelled = true;
      return outcome;
    }
    char* block = dlls_.QXLoadObject(*entry.library, entry.name, entry.type);
    if (block == nullptr) {
      outcome.errors.push_back(*entry.library + ":" + entry.name + ": cannot export the entry's source");
      ++outcome.entries_done;
      continue;
    }
    if (request.skip_comments) {
      if (char* stripped = dlls_.StripComments(block)) block = stripped;
    }
    const std::int32_t length = dlls_.GetSourceSize(block);
    const std::string original(block, static_cast<std::size_t>(length));
    const bool words = entry.type == libseek::kGridformType;
    libseek::LineCounter line_counter(original);
    char line[kLineBufferSize] = "";
    char label[kLabelBufferSize] = "";
    bool continuing = false;
    bool stopped = false;
    for (std::int32_t start = 0, next = 0; !search_text.empty() && !stopped; start = next, continuing = true) {
      next = dlls_.GetSourceContext(block, continuing, start, search_text.c_str(), line, label, length,
                                    request.ignore_case, words);
      if (next <= start) break;
      const libseek::MatchStretch stretch =
          libseek::StretchEndingAt(original, next, words ? libseek::Unit::kWord : libseek::Unit::kLine);
      SearchHit hit;
      hit.library = *entry.library;
      hit.entry = entry.name;
      hit.entry_type = entry.type;
      hit.label = label;
      hit.line_number = line_counter.LineOf(stretch.start);
      hit.line = original.substr(static_cast<std::size_t>(stretch.start),
                                 static_cast<std::size_t>(stretch.end - stretch.start));
      hit.spans = Occurrences(hit.line, pattern, request.ignore_case, request.whole_word);
      if (hit.spans.empty()) continue;
      stopped = !on_hit(hit);
    }
    dlls_.QXUnloadObject(block);
    if (stopped) {
      outcome.cancelled = true;
      return outcome;
    }
    ++outcome.entries_done;
  }
  on_progress({outcome.entries_done, outcome.entries_total});
  return outcome;
}

std::vector<PlannedChange> Backend::PlanReplacement(const SearchRequest& request, const std::string& replacement) {
  std::vector<SearchHit> hits;
  Search(
      request, [&hits](const SearchHit& hit) { return hits.push_back(hit), true; },
      [](const SearchProgress&) { return true; });
  std::vector<PlannedChange> changes;
  const std::string pattern = request.patterns.empty() ? std::string() : request.patterns.front();
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const SearchHit& hit = hits[i];
    if (i > 0 && hits[i - 1].library == hit.library && hits[i - 1].entry == hit.entry &&
        hits[i - 1].entry_type == hit.entry_type) {
      continue;
    }
    std::string error;
    const std::optional<std::string> source = EntrySource(request.libraries, hit, &error);
    if (!source) continue;
    PlannedChange change;
    change.library = hit.library;
    change.entry = hit.entry;
    change.entry_type = hit.entry_type;
    change.old_source = *source;
    std::size_t copied = 0;
    for (const auto& [offset, length] : Occurrences(*source, pattern, request.ignore_case, request.whole_word)) {
      change.new_source += source->substr(copied, static_cast<std::size_t>(offset) - copied) + replacement;
      copied = static_cast<std::size_t>(offset + length);
      ++change.replacements;
    }
    change.new_source += source->substr(copied);
    char comments[kCommentsBufferSize] = "";
    std::int16_t position = 0, type = 0;
    std::int32_t size = 0;
    dlls_.GetObjectInfoFromName(hit.library, hit.entry, &position, &type, comments, &size);
    change.comments = comments;
    if (change.replacements > 0) changes.push_back(std::move(change));
  }
  return changes;
}

std::string Backend::UnifiedDiff(const PlannedChange& change) {
  const std::vector<std::string> old_lines = SplitLines(change.old_source);
  const std::vector<std::string> new_lines = SplitLines(change.new_source);
  std::size_t prefix = 0;
  while (prefix < old_lines.size() && prefix < new_lines.size() && old_lines[prefix] == new_lines[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < old_lines.size() - prefix && suffix < new_lines.size() - prefix &&
         old_lines[old_lines.size() - 1 - suffix] == new_lines[new_lines.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::string name = change.library + ":" + change.entry;
  std::string diff = "--- " + name + "\n+++ " + name + "\n";
  diff += "@@ -" + std::to_string(prefix + 1) + "," + std::to_string(old_lines.size() - prefix - suffix) + " +" +
          std::to_string(prefix + 1) + "," + std::to_string(new_lines.size() - prefix - suffix) + " @@\n";
  for (std::size_t i = prefix; i < old_lines.size() - suffix; ++i) diff += "-" + WithoutLineEnd(old_lines[i]) + "\n";
  for (std::size_t i = prefix; i < new_lines.size() - suffix; ++i) diff += "+" + WithoutLineEnd(new_lines[i]) + "\n";
  return diff;
}

AppliedChange Backend::ApplyChange(const PlannedChange& change) {
  AppliedChange applied;
  TextBuffers messages(QXTAVI_MAX_COMPILE_MESSAGES, kStoreTextSize);
  const std::int16_t status = dlls_.QXImportObject(change.new_source.c_str(), change.library, change.entry,
                                                   change.entry_type, change.comments, messages.array());
  applied.stored = status == 0;
  applied.compile_messages = messages.Filled();
  if (!applied.stored) applied.error = "the import failed (status " + std::to_string(status) + ")";
  return applied;
}

std::optional<std::string> Backend::EntrySource(const std::vector<std::string>& libraries, const SearchHit& hit,
                                                std::string* error) {
  if (!UseLibraries(libraries, error)) return std::nullopt;
  const std::int16_t status = dlls_.ListLibraryObjects(hit.library);
  if (status != 0) {
    *error = hit.library + ": cannot read the library (status " + std::to_string(status) + ")";
    return std::nullopt;
  }
  char* block = dlls_.QXLoadObject(hit.library, hit.entry, hit.entry_type);
  if (block == nullptr) {
    *error = hit.library + ":" + hit.entry + ": cannot export the entry's source";
    return std::nullopt;
  }
  std::string source(block);
  dlls_.QXUnloadObject(block);
  return source;
}

std::vector<Ancestor> Backend::Hierarchy(const std::vector<std::string>& libraries, const SearchHit& hit,
                                         std::string* error) {
  std::vector<Ancestor> ancestors;
  if (!UseLibraries(libraries, error)) return ancestors;
  for (const std::string& library : libraries) dlls_.ListLibraryObjects(library);
  TextBuffers names(QXTAVI_MAX_HIERARCHY_NAMES, kStoreTextSize);
  const std::int16_t status = dlls_.GetObjectHierarchy(hit.library, hit.entry, hit.entry_type, names.array());
  if (status != 0) {
    *error = hit.library + ": cannot read the hierarchy (status " + std::to_string(status) + ")";
    return ancestors;
  }
  for (const std::string& name : names.Filled()) {
    Ancestor ancestor{name, ""};
    for (const std::string& library : libraries) {
      char comments[kCommentsBufferSize] = "";
      std::int16_t position = 0, type = 0;
      std::int32_t size = 0;
      if (dlls_.GetObjectInfoFromName(library, name, &position, &type, comments, &size) == 0) {
        ancestor.library = library;
        break;
      }
    }
    ancestors.push_back(std::move(ancestor));
  }
  if (ancestors.empty()) *error = hit.library + ":" + hit.entry + ": no hierarchy";
  return ancestors;
}

}  // namespace seekgui
