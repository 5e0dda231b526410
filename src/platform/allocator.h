// The memory allocator of a server process. A server whose requests run on many worker
// threads gets, with glibc's malloc, an allocation arena per thread that ever competed for
// one; each keeps the memory its requests freed, so the resident memory grows with the
// number of workers rather than with what a request needs. A server limits its arenas to a
// few, shared by every thread.
#pragma once

namespace histconv {

// Limits the allocator's arenas to `arenas` (nothing to do where the allocator has no
// per-thread arenas).
void LimitAllocatorArenas(int arenas);

}  // namespace histconv
