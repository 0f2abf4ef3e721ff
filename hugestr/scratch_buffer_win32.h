#pragma once

#include "hugestr.h"

namespace hugestr {

constexpr unsigned long kScratchSize = HUGESTR_SCRATCH_LENGTH + 1;

// Allocates the process's scratch buffer (moveable, zero-initialised) and
// locks it. False when no locked pointer results; the load must then fail.
bool AcquireScratchBuffer();

}  // namespace hugestr
