/*
 * Writes the program's messages and its progress line to stderr, and converts texts between code
 * pages by way of UTF-16. Each message ends in PrintLine, which first wipes the progress line and
 * flushes stdout, so that the output keeps its order on a shared terminal. boxes_reported_ is a
 * cursor into the captured message boxes that ReportBoxes, DropBoxes and Failure share: the boxes
 * before it are dealt with and are not printed again.
 */
#include "hosts/libseek/console_win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "hostkit/message_box_capture.h"
#include "hosts/libseek/core/failure_report.h"
#include "hosts/libseek/core/output_format.h"

namespace libseek {
namespace {

// Searches over fewer entries end before a progress line would help.
constexpr std::int32_t kProgressMinimumEntries = 50;
// The progress line is rewritten at most this often.
constexpr DWORD kProgressIntervalMs = 250;

std::wstring Widen(UINT code_page, std::string_view text) {
  // The conversion call treats a zero length as an error, so empty text returns here. Otherwise
  // the first call measures and the second fills the buffer.
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

std::string Narrow(UINT code_page, const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], size, nullptr, nullptr);
  return narrow;
}

}  // namespace

void UseBinaryStandardStreams() {
  // In text mode the C library would write "\n" as CR LF, and a source's own CR LF would come out
  // as CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string AnsiToUtf8(std::string_view ansi) { return Narrow(CP_UTF8, Widen(CP_ACP, ansi)); }

// Defined here, so the header needs no capture class. The destructor is in this file too, because
// a unique_ptr can delete only a complete type.
struct Diagnostics::Capture {
  hostkit::MessageBoxCapture boxes;
};

Diagnostics::Diagnostics(bool capture_boxes)
    : capture_(capture_boxes ? std::make_unique<Capture>() : nullptr),
      stderr_is_terminal_(_isatty(_fileno(stderr)) != 0) {}

Diagnostics::~Diagnostics() { EndProgress(); }

void Diagnostics::ReportBoxes() {
  if (capture_ == nullptr) return;
  const std::vector<hostkit::MessageBoxSeen>& seen = capture_->boxes.boxes();
  for (; boxes_reported_ < seen.size(); ++boxes_reported_) {
    PrintLine(BoxReport(seen[boxes_reported_].caption, seen[boxes_reported_].text));
  }
}

void Diagnostics::DropBoxes() {
  if (capture_ != nullptr) boxes_reported_ = capture_->boxes.boxes().size();
}

void Diagnostics::Failure(std::string_view what, std::optional<int> status, std::string_view advice) {
  std::vector<BoxShown> boxes;
  if (capture_ != nullptr) {
    const std::vector<hostkit::MessageBoxSeen>& seen = capture_->boxes.boxes();
    // Moving the cursor gives each box to one failure only: with three boxes seen and the cursor
    // at 1, the last two are taken and it ends at 3.
    for (; boxes_reported_ < seen.size(); ++boxes_reported_) {
      boxes.push_back({seen[boxes_reported_].caption, seen[boxes_reported_].text});
    }
  }
  PrintLine(FailureLine(what, ReasonFromBoxes(boxes), status, advice));
}

void Diagnostics::Error(std::string_view text) { Failure(text); }

void Diagnostics::Line(std::string_view text) { PrintLine(text); }

void Diagnostics::PrintLine(std::string_view text) {
  EndProgress();
  std::fflush(stdout);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, which tells it from a pipe or a file.
  if (!ansi_bytes_ && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    // A console shows UTF-16 as it is; bytes would be read in its own code page.
    std::fflush(stderr);
    const std::wstring wide = Widen(CP_ACP, std::string(text) + "\n");
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const std::string line = ansi_bytes_ ? std::string(text) : AnsiToUtf8(text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool Diagnostics::ProgressDue(std::int32_t total) const {
  if (!stderr_is_terminal_ || total <= kProgressMinimumEntries) return false;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x10 is 272
  // ms. progress_drawn_ stays set when a message wipes the line, so the interval still holds after
  // it.
  return !progress_drawn_ || GetTickCount() - last_progress_tick_ >= kProgressIntervalMs;
}

// Each redraw is one write (the C library writes an unbuffered stream a
// byte at a time, and a console draws each write anew), at most a few a
// second however often it is asked for.
void Diagnostics::ShowProgress(std::int32_t done, std::int32_t total) {
  if (!ProgressDue(total)) return;
  last_progress_tick_ = GetTickCount();
  progress_drawn_ = true;
  const std::string line = "searching " + std::to_string(done) + "/" + std::to_string(total) + " entries";
  std::string text = "\r" + line;
  // A shorter line would leave the old one's tail on screen, so spaces cover it, and the line is
  // written again to put the cursor after its text.
  if (line.size() < progress_width_) text += std::string(progress_width_ - line.size(), ' ') + "\r" + line;
  WriteToStderr(text);
  progress_shown_ = true;
  progress_width_ = line.size();
}

void Diagnostics::EndProgress() {
  if (!progress_shown_) return;
  WriteToStderr("\r" + std::string(progress_width_, ' ') + "\r");
  progress_shown_ = false;
}

void Diagnostics::WriteToStderr(const std::string& text) {
  // The write below goes past the C library's buffer, so what waits there must go out first.
  std::fflush(stderr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace libseek
