// The block scans that hugestr's functions share, and what they are built
// on. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hugestr {
namespace scans {

using Byte = unsigned char;

inline const Byte* AsBytes(const char* text) { return reinterpret_cast<const Byte*>(text); }

inline std::int32_t PositionIn(const char* text, const Byte* match) {
  return static_cast<std::int32_t>(reinterpret_cast<const char*>(match) - text);
}

// Block scans. Where SSE2 is at hand they read aligned 16-byte blocks: an
// aligned block never crosses a page, so reading the bytes of the terminator's
// block that lie past it is harmless, as in every optimised C library. Builds
// with AddressSanitizer take the byte-by-byte forms, which it can check.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HUGESTR_BYTEWISE_SCANS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HUGESTR_BYTEWISE_SCANS 1
#endif
#if !defined(HUGESTR_BYTEWISE_SCANS) && defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define HUGESTR_SSE2_SCANS 1
#endif

#ifdef HUGESTR_SSE2_SCANS
constexpr std::uintptr_t kBlock = 16;
#define HUGESTR_SSE2 __attribute__((target("sse2")))

#if !defined(__x86_64__)
extern const bool kHaveSse2;
#endif

inline bool HaveSse2() {
#if defined(__x86_64__)
  return true;
#else
  return kHaveSse2;
#endif
}

HUGESTR_SSE2 const Byte* FindByteOrTerminatorSse2(const Byte* p, Byte c);
HUGESTR_SSE2 const Byte* FindLastBeforeTerminatorSse2(const Byte* p, Byte c);
HUGESTR_SSE2 const Byte* FindPairSse2(const Byte* start, std::size_t first, Byte a, std::size_t second, Byte b);
#endif  // HUGESTR_SSE2_SCANS

// The first byte at or after p that is c or the terminator.
inline const Byte* FindByteOrTerminator(const Byte* p, Byte c) {
#ifdef HUGESTR_SSE2_SCANS
  if (HaveSse2()) return FindByteOrTerminatorSse2(p, c);
#endif
  while (*p != c && *p != 0) ++p;
  return p;
}

// The last c before the terminator (c not 0), or null.
inline const Byte* FindLastBeforeTerminator(const Byte* p, Byte c) {
#ifdef HUGESTR_SSE2_SCANS
  if (HaveSse2()) return FindLastBeforeTerminatorSse2(p, c);
#endif
  const Byte* last = nullptr;
  for (; *p; ++p) {
    if (*p == c) last = p;
  }
  return last;
}

// See FindPairSse2.
inline const Byte* FindPair(const Byte* start, std::size_t first, Byte a, std::size_t second, Byte b) {
#ifdef HUGESTR_SSE2_SCANS
  if (HaveSse2()) return FindPairSse2(start, first, a, second, b);
#endif
  const std::size_t distance = second - first;
  for (const Byte* p = start + second; *p; ++p) {
    if (*p == b && p[-static_cast<std::ptrdiff_t>(distance)] == a) return p - second;
  }
  return nullptr;
}

// First occurrence of a non-zero character before the terminator.
inline const Byte* FindChar(const Byte* p, Byte c) {
  const Byte* hit = FindByteOrTerminator(p, c);
  return *hit == c ? hit : nullptr;
}

}  // namespace scans
}  // namespace hugestr
