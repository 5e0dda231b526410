/*
 * Turns the settings items into a checked row of 32-bit numbers: the ids gathered from the items
 * are what the last row is asked for.
 */
#include "export/settings_snapshot.h"

#include <limits>
#include <optional>

#include "common/error.h"

namespace histconv {

void ReadSettingsSnapshot(ContextReader& reader, std::vector<int32_t>& values,
                          std::vector<std::string>& names) {
  values.clear();
  names.clear();
  std::vector<int64_t> ids;
  for (const ContextItem& item : reader.SettingItems()) {
    if (!item.id) throw Error("ormelia: id_dictionary уставки не является целым числом");
    ids.push_back(*item.id);
    names.push_back(item.name);
  }
  if (ids.empty()) throw Error("в списке ormelia нет ни одной уставки");
  const std::optional<SettingsRow> last = reader.LastSettings(ids);
  // No row is not an error here: names are filled and values stay empty, so a later SnapshotEntry
  // throws even for index 0.
  if (!last) return;
  for (const std::optional<int64_t>& v : *last) {
    // An empty cell fails like an out-of-range one; 2147483648 is refused, not wrapped.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) {
      throw Error("settings: значение снимка уставок не является 32-битным целым числом");
    }
    values.push_back(static_cast<int32_t>(*v));
  }
}

int32_t SnapshotEntry(const std::vector<int32_t>& snapshot, size_t index) {
  if (index >= snapshot.size()) {
    throw Error("в снимке уставок нет значения " + std::to_string(index));
  }
  return snapshot[index];
}

}  // namespace histconv
