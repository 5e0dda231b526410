#include "batch/shard.h"

namespace histconv::batch {

uint64_t PathHash(std::string_view relative) {
  uint64_t hash = 14695981039346656037ULL;   // the FNV offset basis
  for (const char c : relative) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;                // the FNV prime
  }
  return hash;
}

bool InShard(std::string_view relative, const Shard& shard) {
  return PathHash(relative) % shard.count == shard.index;
}

}  // namespace histconv::batch
