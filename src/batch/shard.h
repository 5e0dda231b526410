// The part of a fleet that one machine converts: a file belongs to part K of N when the FNV-1a
// hash (64 bits) of its relative path, UTF-8 with "/" separators, leaves K when divided by N.
// The same path gives the same part on every machine and platform, and every path lies in
// exactly one part.
#pragma once

#include <cstdint>
#include <string_view>

#include "batch/options.h"

namespace histconv::batch {

uint64_t PathHash(std::string_view relative);

bool InShard(std::string_view relative, const Shard& shard);

}  // namespace histconv::batch
