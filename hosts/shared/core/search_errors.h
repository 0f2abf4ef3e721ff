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

class ErrorList {
 public:
  ErrorList(std::vector<std::string>* kept, ErrorHandler on_error) : kept_(kept), on_error_(std::move(on_error)) {}
  void Add(std::string what, std::optional<int> status = std::nullopt) {
    if (on_error_) on_error_(what, status);
    if (status) what += " (status " + std::to_string(*status) + ")";
    kept_->push_back(std::move(what));
  }
  bool empty() const { return kept_->empty(); }

 private:
  std::vector<std::string>* kept_;
  ErrorHandler on_error_;
};

}  // namespace seekhost
