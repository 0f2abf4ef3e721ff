// Finding the first of a few bytes in a stretch of text, the one search that
// the walks over comments and lines are built on. A reader with a faster
// scan of its own hands that to them instead.
#pragma once

#include <cstring>

namespace srclang {

// The first byte of [p, end) that is one of `bytes` (one or two), or end.
// memchr finds a byte at memory speed; the second is looked for only before
// the first one found.
struct PlainScan {
  const char* operator()(const char* p, const char* end, char a) const {
    const void* hit = std::memchr(p, a, static_cast<std::size_t>(end - p));
    return hit != nullptr ? static_cast<const char*>(hit) : end;
  }
  const char* operator()(const char* p, const char* end, char a, char b) const {
    const char* first = (*this)(p, end, a);
    return (*this)(p, first, b);
  }
  template <typename... Bytes>
  const char* operator()(const char* p, const char* end, Bytes... bytes) const {
    for (; p < end; ++p) {
      if (((*p == bytes) || ...)) return p;
    }
    return end;
  }
};

}  // namespace srclang
