// Records every message box that the calling thread shows, in order, and
// closes each with OK as soon as it is active.
#pragma once

#include <string>
#include <vector>

namespace hostkit {

struct MessageBoxSeen {
  std::string caption;  // in the ANSI code page
  std::string text;
  bool has_owner = false;
  bool ok_only = false;  // an OK button and no other

  bool operator==(const MessageBoxSeen& other) const;
};

class MessageBoxCapture {
 public:
  MessageBoxCapture();  // installs a WH_CBT hook on this thread
  ~MessageBoxCapture();
  MessageBoxCapture(const MessageBoxCapture&) = delete;
  MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

  const std::vector<MessageBoxSeen>& boxes() const;
  void Clear();
};

std::ostream& operator<<(std::ostream& out, const MessageBoxSeen& box);

}  // namespace hostkit
