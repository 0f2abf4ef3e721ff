// libseek's side of the console: stdout and stderr as bytes, the user's
// messages on stderr (its own, and the DLLs' message boxes), the progress
// line, and the conversion of ANSI texts for JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace libseek {

// Output is written as it is given, "\n" ends lines on every system: the
// host is run from Linux shells as much as from Windows consoles.
void UseBinaryStandardStreams();

std::string AnsiToUtf8(std::string_view ansi);

class Diagnostics {
 public:
  // With `capture_boxes`, every message box this thread shows is closed at
  // once and printed instead; otherwise the boxes wait for the user.
  explicit Diagnostics(bool capture_boxes);
  ~Diagnostics();
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // Prints the boxes shown and not yet reported, in order.
  void ReportBoxes();
  // Leaves the boxes shown so far unreported, as the failures they stand for.
  void DropBoxes();
  // One line on stderr for one failure: "libseek: WHAT: REASON (ADVICE)",
  // the reason taken from the boxes shown since the last report, which it
  // stands for. Without a reason, the status is printed.
  void Failure(std::string_view what, std::optional<int> status = std::nullopt, std::string_view advice = {});
  // "libseek: TEXT" on stderr, with the reason of any box shown for it.
  void Error(std::string_view text);
  // A raw line on stderr, for the compiler's messages.
  void Line(std::string_view text);
  // Messages are written in UTF-8 (to a console, as its own characters); with
  // this, in the ANSI code page's bytes as they are.
  void WriteAnsiBytes(bool ansi_bytes) { ansi_bytes_ = ansi_bytes; }

  // One line on stderr, rewritten as a search goes on, when stderr is a
  // terminal and the search is long enough to want it.
  void ShowProgress(std::int32_t done, std::int32_t total);
  // Whether ShowProgress would draw now: at most a few times a second, and
  // only on a terminal.
  bool ProgressDue(std::int32_t total) const;
  void EndProgress();

 private:
  void PrintLine(std::string_view text);
  void WriteToStderr(const std::string& text);

  struct Capture;
  std::unique_ptr<Capture> capture_;
  std::size_t boxes_reported_ = 0;
  bool stderr_is_terminal_;
  bool ansi_bytes_ = false;
  bool progress_shown_ = false;
  bool progress_drawn_ = false;  // ever, in this search
  std::size_t progress_width_ = 0;
  std::uint32_t last_progress_tick_ = 0;
};

}  // namespace libseek
