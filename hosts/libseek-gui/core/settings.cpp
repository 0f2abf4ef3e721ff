/*
 * Turns the settings file into a Settings value and back, and keeps the histories in order.
 * ParseSettings walks the text line by line, with the last [section] header deciding how a line is
 * read, and FormatSettings writes the same sections and keys, so what one writes the other reads.
 * The history lines are the exception to trimming: they are taken from the untrimmed line, as
 * spaces at their ends count.
 */
#include "hosts/libseek-gui/core/settings.h"

#include <charconv>

namespace libseek_gui {
namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The number must fill the whole text: "12px" stops at the p and gives nothing, as do an empty
  // text and a value too large for an int.
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

// "110,120,180": every width positive, or none at all.
std::vector<int> ParseWidths(std::string_view text) {
  std::vector<int> widths;
  while (true) {
    const std::size_t comma = text.find(',');
    // For the last width there is no comma, and substr with npos as its length takes all that is
    // left.
    const std::optional<int> width = ParseInt(Trimmed(text.substr(0, comma)));
    if (!width || *width <= 0) return {};
    widths.push_back(*width);
    if (comma == std::string_view::npos) return widths;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

void Remember(std::vector<std::string>* history, const std::string& text) {
  if (text.empty()) return;
  for (auto kept = history->begin(); kept != history->end();) {
    // erase returns the element after the one removed, so the loop goes on from there without
    // using an iterator that the erase made invalid.
    kept = *kept == text ? history->erase(kept) : kept + 1;
  }
  history->insert(history->begin(), text);
  if (history->size() > kHistoryLength) history->resize(kHistoryLength);
}

Settings ParseSettings(std::string_view text) {
  Settings settings;
  std::string_view section;
  WindowPlacement placement;
  int placement_fields = 0;  // left, top, width and height must all be there
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view whole_line = text.substr(0, end);
    // A last line without a line feed takes all the remaining text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!whole_line.empty() && whole_line.back() == '\r') whole_line.remove_suffix(1);
    const std::string_view line = Trimmed(whole_line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // A single character cannot be both brackets, so the line has at least two here and size() -
      // 2 does not wrap; "[]" gives an empty section name, whose lines are skipped.
      section = line.substr(1, line.size() - 2);
      continue;
    }
    if (section == "libraries") {
      settings.libraries.emplace_back(line);
      continue;
    }
    if (section == "find" || section == "replace") {
      // A text searched for may start or end with spaces: the line is taken
      // as it stands after "text=".
      constexpr std::string_view kText = "text=";
      std::vector<std::string>& history = section == "find" ? settings.find_history : settings.replace_history;
      // The file holds the latest text first, so stopping at kHistoryLength drops the oldest of a
      // longer list.
      if (whole_line.substr(0, kText.size()) == kText && history.size() < kHistoryLength) {
        whole_line.remove_prefix(kText.size());
        if (!whole_line.empty()) history.emplace_back(whole_line);
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (section != "window" || equals == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (key == "columns") {
      // One bad width empties the list, and FormatSettings then writes no columns line at all.
      settings.column_widths = ParseWidths(value);
      continue;
    }
    const std::optional<int> number = ParseInt(value);
    if (!number) continue;
    if (key == "subfolders") {
      settings.with_subfolders = *number != 0;
    } else if (key == "maximized") {
      // Not counted in placement_fields: a file without this key still gives a placement, one that
      // is not maximized.
      placement.maximized = *number != 0;
    } else if (key == "left") {
      placement.left = *number, ++placement_fields;
    } else if (key == "top") {
      placement.top = *number, ++placement_fields;
    } else if (key == "width" && *number > 0) {
      placement.width = *number, ++placement_fields;
    } else if (key == "height" && *number > 0) {
      placement.height = *number, ++placement_fields;
    }
  }
  if (placement_fields == 4) settings.window = placement;
  return settings;
}

std::string FormatSettings(const Settings& settings) {
  std::string text = "[window]\r\n";
  if (settings.window) {
    const WindowPlacement& window = *settings.window;
    text += "left=" + std::to_string(window.left) + "\r\n";
    text += "top=" + std::to_string(window.top) + "\r\n";
    text += "width=" + std::to_string(window.width) + "\r\n";
    text += "height=" + std::to_string(window.height) + "\r\n";
    text += std::string("maximized=") + (window.maximized ? "1" : "0") + "\r\n";
  }
  if (!settings.column_widths.empty()) {
    text += "columns=";
    for (std::size_t i = 0; i < settings.column_widths.size(); ++i) {
      text += (i > 0 ? "," : "") + std::to_string(settings.column_widths[i]);
    }
    text += "\r\n";
  }
  text += std::string("subfolders=") + (settings.with_subfolders ? "1" : "0") + "\r\n";
  text += "[find]\r\n";
  for (const std::string& kept : settings.find_history) text += "text=" + kept + "\r\n";
  text += "[replace]\r\n";
  for (const std::string& kept : settings.replace_history) text += "text=" + kept + "\r\n";
  text += "[libraries]\r\n";
  for (const std::string& library : settings.libraries) text += library + "\r\n";
  return text;
}

}  // namespace libseek_gui
