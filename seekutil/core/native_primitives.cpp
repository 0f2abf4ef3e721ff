/*
 * Fills the table of string primitives with functions of hugestr's core, once, and returns that
 * same table on each call.
 */
#include "seekutil/core/native_primitives.h"

#include "hugestr/core/huge_string.h"

namespace seekutil {

const StringPrimitives& NativeStringPrimitives() {
  static const StringPrimitives primitives = {hugestr::Length, hugestr::Copy, hugestr::BoundedCopy, hugestr::ToLower,
                                              hugestr::FindSubstring};
  return primitives;
}

}  // namespace seekutil
