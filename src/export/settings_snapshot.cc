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
    if (!item.id) throw Error("ormelia: the id_dictionary of a settings item is not an integer");
    ids.push_back(*item.id);
    names.push_back(item.name);
  }
  if (ids.empty()) throw Error("ormelia lists no settings items");
  const std::optional<SettingsRow> last = reader.LastSettings(ids);
  if (!last) return;
  for (const std::optional<int64_t>& v : *last) {
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) {
      throw Error("settings: a snapshot value is not a 32-bit integer");
    }
    values.push_back(static_cast<int32_t>(*v));
  }
}

int32_t SnapshotEntry(const std::vector<int32_t>& snapshot, size_t index) {
  if (index >= snapshot.size()) {
    throw Error("the settings snapshot has no entry " + std::to_string(index));
  }
  return snapshot[index];
}

}  // namespace histconv
