// A folder of station histories as they arrive from a field, for the tests of programs that
// convert many at once: good archives and databases, and every kind of file that fails or
// converts with damage, under Cyrillic names with blanks and in folders.
#pragma once

#include <string>
#include <vector>

namespace histconv::testing {

struct FleetFile {
  std::string relative;          // the path below the fleet's folder, "/" separators
  const char* what;              // what kind of file it is, for a failure message
  bool history = true;           // a .htr or .his in exactly that case
};

// A generated history archive of 250 records (8 parameters, 5 settings) packed as the station
// packs it at path (the inner archive named like it without its extension); the seed and the
// first time make it unlike the others. With damaged, the time stamp of record 230 of the
// parameter history is beyond any date: histconv exports 200 rows and ends with 1.
void MakeGeneratedArchive(const std::string& path, uint64_t seed, const std::string& start,
                          bool damaged = false);

// Writes the mixed fleet into folder (made as needed) and lists its files in path order:
// the samples of examples/ (good), a generated archive and a damaged one, the sample archive
// renamed in a folder of its own (its inner archive keeps the old name), an archive cut in
// half, a database renamed to .htr, an empty database, good files under Cyrillic names with
// blanks in a subfolder, a name ending ".HTR", and a text file.
std::vector<FleetFile> MakeMixedFleet(const std::string& folder);

}  // namespace histconv::testing
