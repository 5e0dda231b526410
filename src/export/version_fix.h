// The version fix. Controllers of the software versions 150212202 to 150318162 recorded
// the pump current under the parameter "p_I" while their ormelia list points the item
// "iPump" elsewhere; an export of such a history re-points "iPump" to "p_I", and stores
// the re-pointed item in the database's ormelia table where it can.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "export/history_opener.h"
#include "platform/env.h"

namespace histconv {

inline constexpr int64_t kVersionFixFirst = 150212202;
inline constexpr int64_t kVersionFixLast = 150318162;

// Whether a controller version takes the version fix (both ends of the range included).
constexpr bool NeedsVersionFix(int64_t version) {
  return version >= kVersionFixFirst && version <= kVersionFixLast;
}

// The id of the "p_I" parameter, absent when there is none (or it cannot be read), after
// re-pointing the stored "iPump" item to it. When that cannot be stored, one line on the
// error output says why; the id is given all the same, for this export to re-point the item.
// A read-only opener stores nothing.
std::optional<int64_t> RepointPumpItem(Env& env, HistoryOpener& opener, const std::string& dbPath);

}  // namespace histconv
