// Reads a fuzzer's bytes as a few small parameters followed by texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next byte, or 0 once the input is used up.
  std::uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }

  template <typename T>
  T Integer() {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | Byte());
    return value;
  }

  // The next `length` bytes (fewer at the end), as a NUL-terminated text
  // would hold them: up to the first NUL.
  std::string Text(std::size_t length) {
    const std::size_t available = size_ - offset_ < length ? size_ - offset_ : length;
    std::string text(reinterpret_cast<const char*>(data_ + offset_), available);
    offset_ += available;
    return text.c_str();
  }

  std::string Rest() { return Text(size_ - offset_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// Fails the run, which libFuzzer reports as a crash with the input saved.
inline void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// A heap copy of exactly the text and its terminator, so that the sanitizer
// sees any read beyond it.
struct ExactText {
  explicit ExactText(const std::string& text) : bytes(new char[text.size() + 1]) {
    std::memcpy(bytes, text.c_str(), text.size() + 1);
  }
  ~ExactText() { delete[] bytes; }
  ExactText(const ExactText&) = delete;
  ExactText& operator=(const ExactText&) = delete;
  char* bytes;
};

}  // namespace fuzz
