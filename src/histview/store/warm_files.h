// Files of the scratch folder read once from start to end, so that the system keeps their
// pages in its cache: the opening pass reads a whole history, which on a long one pushes out
// much of what the pass wrote on its way, and the first zooms would wait for the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"

namespace histconv::view {

// Reads the files in turn, the first first, until `maxBytes` are read (a cache the size of a
// history's scratch files would only push out the rest of the machine's); one that cannot be
// read is passed over (the cache is only a help). Returns the bytes read.
uint64_t WarmFiles(Env& env, const std::vector<std::string>& paths, uint64_t maxBytes);

}  // namespace histconv::view
