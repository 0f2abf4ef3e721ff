// The string primitives taken from hugestr's portable core, for native tests,
// fuzzers and benchmarks that run the core without the DLLs.
#pragma once

#include "seekutil/core/string_primitives.h"

namespace seekutil {

const StringPrimitives& NativeStringPrimitives();

}  // namespace seekutil
