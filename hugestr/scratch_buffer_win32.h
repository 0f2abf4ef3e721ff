#pragma once

namespace hugestr {

// Room for 150000 characters and their terminator.
constexpr unsigned long kScratchSize = 150000 + 1;

// Allocates the process's scratch buffer (moveable, zero-initialised) and
// locks it. False when no locked pointer results; the load must then fail.
bool AcquireScratchBuffer();

}  // namespace hugestr
