// The viewer's own reading of a history's context: its dictionaries, the settings snapshot
// and the controller version, read from the database by the viewer itself. Nothing else of
// the viewer reads the dictionary tables, ormelia or those last rows: the rest works on the
// structures below, so that one reader of the context shared with the export can take this
// unit's place. (The first and last times come from the viewer's own time index.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "histview/dictionaries.h"

namespace histconv::view {

// The dictionaries: parameters and settings that have a column in their history table
// (a title that is empty takes the name), the texts of events, protections and status bits,
// the settings' transcripts. Throws when params_dictionary cannot be read.
Dictionaries ReadDictionaries(sql::Connection& db);

struct SnapshotItem {
  std::string name;   // the ormelia item's name
  double value;       // NaN where the cell holds no number
};

struct HeaderContext {
  // The ormelia settings items (in table order) with their values in the last settings row;
  // absent when there are no such items or no settings rows.
  std::optional<std::vector<SnapshotItem>> snapshot;
  // Why the snapshot could not be read, when it could not.
  std::optional<std::string> snapshotProblem;
  // The "Version" parameter of the last record, when it holds a number.
  std::optional<int64_t> version;
};

HeaderContext ReadHeaderContext(sql::Connection& db, const Dictionaries& dictionaries);

}  // namespace histconv::view
