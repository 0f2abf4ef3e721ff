// Errors of a job as they happen: kept as lines, and handed at once to a host
// that wants each then (to show it with the message boxes that the DLLs
// showed for it), as what failed and the DLLs' status where they gave one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace seekhost {

using ErrorHandler = std::function<void(const std::string& what, std::optional<int> status)>;

// An error met on another thread, held until it is handed on in order: what
// failed and the DLLs' status apart, as a host's handler wants them.
struct PendingError {
  PendingError(std::string what_failed, std::optional<int> status_given = std::nullopt)  // NOLINT: from a line
      : what(std::move(what_failed)), status(status_given) {}
  std::string what;
  std::optional<int> status;
};

class ErrorList {
 public:
  ErrorList(std::vector<std::string>* kept, ErrorHandler on_error) : kept_(kept), on_error_(std::move(on_error)) {}
  void Add(std::string what, std::optional<int> status = std::nullopt) {
    if (on_error_) on_error_(what, status);
    if (status) what += " (status " + std::to_string(*status) + ")";
    kept_->push_back(std::move(what));
  }
  void Add(const PendingError& error) { Add(error.what, error.status); }
  bool empty() const { return kept_->empty(); }

 private:
  std::vector<std::string>* kept_;
  ErrorHandler on_error_;
};

}  // namespace seekhost
