// --merge: the tables of outcomes of several output folders (the shards of one fleet, each
// converted on its own machine) joined into one table in another folder: summary.json,
// summary.csv and summary.html over all their rows, the output paths of each row leading
// from the new folder to the files in its own.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace histconv::batch {

// Returns the batch's exit code over the joined rows. Throws Error when a folder holds no
// readable summary.json or the new table cannot be written.
int MergeSummaries(Env& env, const std::vector<std::string>& folders, const std::string& out);

// The way from one folder to another, both absolute: "../shard-1", or the other folder
// itself ("/" separators) when no relative way leads there (another drive).
std::string RelativeWay(const std::string& from, const std::string& to);

}  // namespace histconv::batch
