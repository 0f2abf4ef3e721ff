#include "hosts/seekhost/core/source_search.h"

#include <algorithm>
#include <cstring>

#include "hosts/seekhost/core/source_lines.h"
#include "seekutil/core/byte_scan.h"
#include "seekutil/core/comment_stripper.h"
#include "seekutil/core/context_scanner.h"

namespace seekhost {
namespace {

constexpr std::int16_t kGridformType = 1;

// The line scan's options, as seekutil's line scan takes them.
constexpr std::int32_t kScanIgnoreCase = 0x1;
constexpr std::int32_t kScanWholeWord = 0x2;
constexpr std::int32_t kScanGridform = 0x4;
constexpr std::int32_t kScanEveryLine = 0x8;

// Runs the line scan over `text`, calling `on_line` for each line it
// reports until that returns false.
template <typename OnLine>
void ScanLines(std::string_view text, const char* search_text, std::int32_t options, OnLine on_line) {
  seekutil::LineScanOptions scan_options;
  scan_options.ignore_case = (options & kScanIgnoreCase) != 0;
  scan_options.whole_word = (options & kScanWholeWord) != 0;
  scan_options.gridform = (options & kScanGridform) != 0;
  scan_options.every_line = (options & kScanEveryLine) != 0;
  const auto report = [](const seekutil::ReportedLine& line, void* context) {
    return !(*static_cast<OnLine*>(context))(line);
  };
  const seekutil::LineScan scan{text.data(), static_cast<std::int32_t>(text.size()), search_text, scan_options, +report,
                                &on_line};
  seekutil::ScanLines(scan);
}

}  // namespace

std::size_t PastLineEnd(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  if (end == text.size()) return end;
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
  return end + 1;
}

SourceSearch::SourceSearch(const SearchRequest& request, const MatchRules& rules)
    : request_(request),
      matcher_(request.patterns, rules, request.regex),
      with_context_(request.context_before > 0 || request.context_after > 0) {
  // The scanner looks for the text as it was given, in either case when asked.
  if (!request.invert && matcher_.SinglePlainText()) plain_text_ = request.patterns.front();
}

std::optional<std::string> SourceSearch::IndexText() const {
  if (request_.invert) return std::nullopt;
  return matcher_.IndexText(request_.skip_comments);
}

std::int32_t SourceSearch::ScanOptions(std::int16_t type, bool every_line) const {
  std::int32_t options = type == kGridformType ? kScanGridform : 0;
  if (every_line) return options | kScanEveryLine;
  if (request_.ignore_case) options |= kScanIgnoreCase;
  if (request_.whole_word) options |= kScanWholeWord;
  return options;
}

void Findings::Clear() {
  lines.clear();
  labels.clear();
  spans.clear();
  hits_with_context.clear();
  errors.clear();
}

void FillHit(const std::string& library, std::string_view entry, std::int16_t type, std::string_view source,
             const Findings& findings, const FoundLine& line, SearchHit* hit) {
  hit->library.assign(library);
  hit->entry.assign(entry.data(), entry.size());
  hit->entry_type = type;
  hit->label.assign(findings.labels, line.label_start, line.label_length);
  hit->line_number = line.line_number;
  hit->line.assign(source.data() + line.line_start, static_cast<std::size_t>(line.line_length));
  hit->spans.assign(findings.spans.begin() + line.spans_start, findings.spans.begin() + line.spans_end);
}

void AppendPlainSpans(std::string_view line, std::string_view text, MatchRules rules, std::vector<Span>* spans) {
  const seekutil::TextFinder finder(text.data(), text.size(), rules.ignore_case);
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  for (const char* at = begin; (at = finder.FindIn(at, end)) != nullptr;) {
    const char* const after = at + text.size();
    if (rules.whole_word &&
        ((at > begin && IsIdentifierCharacter(at[-1])) || (after < end && IsIdentifierCharacter(*after)))) {
      ++at;
      continue;
    }
    spans->emplace_back(static_cast<std::int32_t>(at - begin), static_cast<std::int32_t>(text.size()));
    at = after;
  }
}

namespace {

void AddLine(const seekutil::ReportedLine& line, Findings* findings) {
  const auto label_start = static_cast<std::uint32_t>(findings->labels.size());
  findings->labels += line.label;
  findings->lines.push_back({line.line_start, line.line_length, line.line_number, label_start,
                             static_cast<std::uint32_t>(findings->labels.size() - label_start), 0, 0});
}

}  // namespace

// Every line that holds the text holds an occurrence found by the block
// search, which passes over neither the whole-word test nor line ends; so
// the scan of the source up to the end of the line of the last occurrence
// reports every line that the scan of the whole source would.
void SourceSearch::PlainLines(std::string_view scanned, std::int16_t type, Findings* findings) const {
  const std::string& text = *plain_text_;
  const seekutil::TextFinder finder(text.data(), text.size(), request_.ignore_case);
  const char* const end = scanned.data() + scanned.size();
  const char* last = nullptr;
  for (const char* at = scanned.data(); (at = finder.FindIn(at, end)) != nullptr; ++at) last = at;
  if (last == nullptr) return;
  const std::size_t cut = PastLineEnd(scanned, static_cast<std::size_t>(last - scanned.data()) + text.size());
  const std::size_t limit = request_.max_hits_per_entry;
  const std::size_t first = findings->lines.size();
  ScanLines(scanned.substr(0, cut), text.c_str(), ScanOptions(type, false), [&](const seekutil::ReportedLine& line) {
    if (!request_.labels.Accepts(line.label)) return true;
    AddLine(line, findings);
    return limit == 0 || findings->lines.size() - first < limit;
  });
}

// Lines are matched one by one, as split by the scanner's rules; the labels
// come from a scan up to the end of the last matching line.
void SourceSearch::MatchedLines(std::string_view scanned, std::int16_t type, const std::string& library,
                                std::string_view entry, Findings* findings) {
  matched_.clear();
  bool gave_up_reported = false;
  const std::size_t limit = request_.max_hits_per_entry;
  // Lines the label filter turns away do not count towards the limit: then
  // every matching line is taken, and the limit kept as the labels are read.
  const bool by_label = !request_.labels.empty();
  std::int32_t number = 0;
  for (std::size_t start = 0; start < scanned.size() && (by_label || limit == 0 || matched_.size() < limit);) {
    ++number;
    std::size_t end = start;
    while (end < scanned.size() && scanned[end] != '\n' && scanned[end] != '\r') ++end;
    const bool matches = matcher_.Matches(scanned.substr(start, end - start));
    if (matches != request_.invert) {
      matched_.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(end - start), number});
    }
    if (matcher_.gave_up() && !gave_up_reported) {
      findings->errors.push_back(library + ":" + std::string(entry) + ":" + std::to_string(number) +
                                 ": the regular expression backtracked past its limit on this line, which may hold a "
                                 "match; try a simpler expression");
      gave_up_reported = true;
    }
    if (end == scanned.size()) break;
    start = PastLineEnd(scanned, end);
  }
  if (matched_.empty()) return;
  const Matched& last = matched_.back();
  const std::size_t cut = PastLineEnd(scanned, static_cast<std::size_t>(last.start + last.length));
  std::size_t next = 0;
  const std::size_t first = findings->lines.size();
  ScanLines(scanned.substr(0, cut), "", ScanOptions(type, true), [&](const seekutil::ReportedLine& line) {
    if (line.line_number == matched_[next].number) {
      if (request_.labels.Accepts(line.label)) AddLine(line, findings);
      ++next;
    }
    return next < matched_.size() && (limit == 0 || findings->lines.size() - first < limit);
  });
}

void SourceSearch::AddSpans(std::string_view scanned, std::size_t first_line, Findings* findings) const {
  for (std::size_t i = first_line; i < findings->lines.size(); ++i) {
    FoundLine& line = findings->lines[i];
    line.spans_start = static_cast<std::uint32_t>(findings->spans.size());
    const std::string_view text =
        scanned.substr(static_cast<std::size_t>(line.line_start), static_cast<std::size_t>(line.line_length));
    // A plain text is one whose letters fold as ASCII's do (the scanner found
    // its lines so): its matches are found as the scanner finds them.
    if (plain_text_) {
      AppendPlainSpans(text, *plain_text_, matcher_.rules(), &findings->spans);
    } else {
      const std::vector<Span> spans = matcher_.Spans(text);
      findings->spans.insert(findings->spans.end(), spans.begin(), spans.end());
    }
    line.spans_end = static_cast<std::uint32_t>(findings->spans.size());
  }
}

bool SourceSearch::Search(const std::string& library, std::string_view entry, std::int16_t type,
                          std::string_view source, Findings* findings) {
  std::string_view scanned = source;
  // With comments left out, the search runs over a copy with every comment
  // byte blanked: positions and line numbers stay those of the original.
  // Blanking only turns bytes into spaces, so a text without a space that
  // the source lacks is not in the copy either.
  if (request_.skip_comments) {
    if (plain_text_ && plain_text_->find(' ') == std::string::npos) {
      const seekutil::TextFinder finder(plain_text_->data(), plain_text_->size(), request_.ignore_case);
      if (finder.FindIn(source.data(), source.data() + source.size()) == nullptr) return false;
    }
    blanked_.resize(source.size() + 1);
    seekutil::BlankCommentsInto(source.data(), source.size(), &blanked_[0]);
    scanned = std::string_view(blanked_.data(), source.size());
  }
  const std::size_t first_line = findings->lines.size();
  if (plain_text_) {
    PlainLines(scanned, type, findings);
  } else {
    MatchedLines(scanned, type, library, entry, findings);
  }
  if (findings->lines.size() == first_line) return false;
  AddSpans(scanned, first_line, findings);
  if (with_context_) AddWithContext(library, entry, type, source, scanned, first_line, findings);
  return true;
}

// The hits of one entry with the lines around them, each line shown once.
void SourceSearch::AddWithContext(const std::string& library, std::string_view entry, std::int16_t type,
                                  std::string_view original, std::string_view scanned, std::size_t first_line,
                                  Findings* findings) const {
  const std::vector<FoundLine> found(findings->lines.begin() + static_cast<std::ptrdiff_t>(first_line),
                                     findings->lines.end());
  const std::vector<LineExtent> lines = SplitLines(original);
  const auto line_count = static_cast<std::int32_t>(lines.size());
  const std::int32_t last_needed = std::min(found.back().line_number + request_.context_after, line_count);
  std::vector<std::string> labels(static_cast<std::size_t>(last_needed));
  const std::size_t cut =
      last_needed == 0
          ? 0
          : PastLineEnd(scanned, static_cast<std::size_t>(lines[static_cast<std::size_t>(last_needed - 1)].start +
                                                          lines[static_cast<std::size_t>(last_needed - 1)].length));
  ScanLines(scanned.substr(0, cut), "", ScanOptions(type, true), [&](const seekutil::ReportedLine& line) {
    const auto index = static_cast<std::size_t>(line.line_number - 1);
    if (index < labels.size()) labels[index] = line.label;
    return true;
  });
  auto context_line = [&](std::int32_t number) {
    const LineExtent& extent = lines[static_cast<std::size_t>(number - 1)];
    return ContextLine{
        number, labels[static_cast<std::size_t>(number - 1)],
        std::string(original.substr(static_cast<std::size_t>(extent.start), static_cast<std::size_t>(extent.length)))};
  };
  std::int32_t last_shown = 0;  // the number of the last line handed on
  for (std::size_t i = 0; i < found.size(); ++i) {
    const FoundLine& line = found[i];
    SearchHit hit;
    FillHit(library, entry, type, original, *findings, line, &hit);
    const std::int32_t first_before = std::max(last_shown + 1, line.line_number - request_.context_before);
    hit.follows_gap = last_shown > 0 && first_before > last_shown + 1;
    for (std::int32_t number = first_before; number < line.line_number; ++number) {
      hit.context_before.push_back(context_line(number));
    }
    const std::int32_t next_hit = i + 1 < found.size() ? found[i + 1].line_number : line_count + 1;
    const std::int32_t last_after = std::min({line.line_number + request_.context_after, next_hit - 1, line_count});
    for (std::int32_t number = line.line_number + 1; number <= last_after; ++number) {
      hit.context_after.push_back(context_line(number));
    }
    last_shown = std::max(line.line_number, last_after);
    findings->hits_with_context.push_back(std::move(hit));
  }
}

}  // namespace seekhost
