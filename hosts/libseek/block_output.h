// Standard output written a large block at a time: one system call per
// block, whatever the output is (a console, a pipe or a file). What waits in
// the block goes out at the latest when a line comes after it has waited
// for a tenth of a second, or when the caller asks, so that a long search
// shows its first lines at once.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace libseek {

class BlockOutput {
 public:
  // `console`: the console that standard output is, or null. A console is
  // given UTF-16, converted from the UTF-8 that the caller then writes.
  // `before_write` runs before each block is written (to take a progress
  // line off the terminal first).
  BlockOutput(HANDLE console, std::function<void()> before_write);
  ~BlockOutput();
  BlockOutput(const BlockOutput&) = delete;
  BlockOutput& operator=(const BlockOutput&) = delete;

  // False once a write has failed (the reader has gone); nothing more is
  // written then.
  bool Append(std::string_view text);
  bool Flush();
  // Writes what waits if it has waited long enough.
  bool FlushIfStale();
  bool closed() const { return closed_; }

 private:
  bool WriteBlock();

  HANDLE output_;
  HANDLE console_;
  std::function<void()> before_write_;
  std::string block_;
  std::wstring wide_;  // a console's block, in UTF-16
  DWORD waiting_since_ = 0;
  unsigned appends_since_look_ = 0;
  bool closed_ = false;
};

}  // namespace libseek
