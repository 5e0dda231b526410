// summary.json: the table of outcomes for programs (and for summary.html, which shows it).
//
//   {"version": 1, "generated": "2027-01-04T10:00:00", "rows": [ {row}, ... ]}
//
// A row: "source", "sourceArgument", "size", "mtime", "outcome" (done, damaged, failed,
// timeout, skipped, not-converted), "exitCode", "meaning", "cause", "records", "firstTime",
// "lastTime", "well", "cluster", "field", "damaged", "seconds", and "outputs" with "export",
// "report" and "log" (paths below the output folder); what is not known is null.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/row.h"

namespace histconv::batch {

using Json = nlohmann::ordered_json;

Json RowJson(const Row& row);
// Absent when the object is no row (no source or no known outcome); what is missing or of
// another type stays unknown.
std::optional<Row> RowFromJson(const Json& json);

// Text that is not UTF-8 (a file name of other bytes) is written with U+FFFD in its place.
std::string SummaryJsonText(const std::vector<Row>& rows, const std::string& generated);
// The rows of a summary.json; throws Error when the text is no such summary.
std::vector<Row> ParseSummaryJson(const std::string& text);

}  // namespace histconv::batch
