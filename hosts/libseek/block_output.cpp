#include "hosts/libseek/block_output.h"

#include <cstdio>
#include <utility>

namespace libseek {
namespace {

// Big enough that a search's writes cost nothing beside its work; a console
// is given less at once, so that it shows the lines as they come.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::size_t kConsoleBlockSize = std::size_t{64} << 10;
constexpr DWORD kLongestWaitMs = 100;
constexpr unsigned kAppendsBetweenLooks = 64;

}  // namespace

BlockOutput::BlockOutput(HANDLE console, std::function<void()> before_write)
    : output_(GetStdHandle(STD_OUTPUT_HANDLE)), console_(console), before_write_(std::move(before_write)) {
  block_.reserve(console_ != nullptr ? kConsoleBlockSize : kBlockSize);
}

BlockOutput::~BlockOutput() { Flush(); }

bool BlockOutput::Append(std::string_view text) {
  if (closed_) return false;
  if (block_.empty()) waiting_since_ = GetTickCount();
  block_.append(text.data(), text.size());
  const std::size_t full = console_ != nullptr ? kConsoleBlockSize : kBlockSize;
  if (block_.size() >= full) return WriteBlock();
  // The clock is looked at once in a while: lines come far faster than a
  // tenth of a second.
  if (++appends_since_look_ < kAppendsBetweenLooks) return true;
  appends_since_look_ = 0;
  return FlushIfStale();
}

bool BlockOutput::FlushIfStale() {
  if (closed_ || block_.empty() || GetTickCount() - waiting_since_ < kLongestWaitMs) return !closed_;
  return WriteBlock();
}

bool BlockOutput::Flush() {
  if (closed_ || block_.empty()) return !closed_;
  return WriteBlock();
}

bool BlockOutput::WriteBlock() {
  if (before_write_) before_write_();
  // What others wrote through the C library goes out first.
  std::fflush(stdout);
  if (console_ != nullptr) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, block_.data(), static_cast<int>(block_.size()), nullptr, 0);
    wide_.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, block_.data(), static_cast<int>(block_.size()), &wide_[0], length);
    DWORD written = 0;
    if (!WriteConsoleW(console_, wide_.data(), static_cast<DWORD>(wide_.size()), &written, nullptr)) closed_ = true;
  } else {
    const char* at = block_.data();
    std::size_t left = block_.size();
    while (left > 0 && !closed_) {
      DWORD written = 0;
      if (!WriteFile(output_, at, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
        closed_ = true;
      } else {
        at += written;
        left -= written;
      }
    }
  }
  block_.clear();
  return !closed_;
}

}  // namespace libseek
