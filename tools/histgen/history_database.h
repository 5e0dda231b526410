// A synthetic history database (".his") shaped like the ones the converter builds from a
// station's archive: the twenty fixed tables, dictionaries with a "Version" and a "p_I"
// parameter, the ormelia export list (settings items first: well, reserve, cluster, field,
// station, then the exported parameters), a settings history and a parameter history of
// minute-spaced records with smooth sensor values. The make_his tool writes it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace histconv::histgen {

struct DatabaseOptions {
  std::string out;               // the database file (an existing one is replaced)
  int64_t rows = 2880;           // parameter records, one a minute from 2016.10.25 00:00:00
  int params = 40;               // at least 6 (ids 1..P; 1 is "Version", 2 is "p_I")
  int exported = 12;             // parameter items of the export list, 1 .. params - 1
  uint64_t seed = 1;             // the same seed gives the same file
  int64_t version = 160101001;   // outside the range that gets the iPump fix
  // The dictionaries also hold what a viewer shows (two charts, two bookmark groups, the
  // required parameters), as the dictionaries of a station's archive do.
  bool charts = false;
};

// Writes the database; the settings snapshot of the result is well 1234, cluster 56,
// field 7. Traces go to env. Throws on a database that cannot be written.
void WriteHistoryDatabase(const DatabaseOptions& o, Env& env);

}  // namespace histconv::histgen
