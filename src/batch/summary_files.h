// The table of outcomes written into the output folder: summary.json, summary.csv and
// summary.html, each written aside (under the export's hidden temporary name) and moved over
// the earlier one, so that a reader finds a whole table or the earlier one.
#pragma once

#include <string>
#include <vector>

#include "batch/row.h"
#include "platform/env.h"

namespace histconv::batch {

inline constexpr const char* kSummaryNames[] = {"summary.json", "summary.csv", "summary.html"};

// Throws Error with the file and the system's reason when one cannot be written.
void WriteSummaries(Env& env, const std::string& folder, const std::vector<Row>& rows);

}  // namespace histconv::batch
