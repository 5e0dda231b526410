// The settings snapshot of an export: the values of the ormelia settings items (dic 0) in
// the last settings row, as 32-bit integers, and the items' names. Entries 0, 2 and 3 are
// the well, cluster and field numbers; the export writes every entry as a fixed attribute
// of each object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/context_reader.h"

namespace histconv {

// Reads the snapshot into values and names (cleared first). Throws Error naming the cause
// when it cannot be read: an id that is no integer, no settings items, a value that is no
// 32-bit integer, or SQLite's failure. The entries before the failing one stay filled in.
// A settings table without rows gives the names and no values.
void ReadSettingsSnapshot(ContextReader& reader, std::vector<int32_t>& values,
                          std::vector<std::string>& names);

// Entry index of a snapshot. Throws Error when the snapshot has none.
int32_t SnapshotEntry(const std::vector<int32_t>& snapshot, size_t index);

}  // namespace histconv
