#include "platform/allocator.h"

namespace histconv {

// The process heap of Windows has no per-thread arenas to limit.
void LimitAllocatorArenas(int) {}

}  // namespace histconv
