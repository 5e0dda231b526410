// The summary report: four lines (UTF-8, CR LF between them, none after the last) with the
// date of the last measurement and the well, cluster and field numbers of the snapshot. It
// is written aside and renamed into place: the report is whole, or the earlier file stays.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/env.h"

namespace histconv {

// The report's text; lastDate as the history stores it ("yyyy.MM.dd HH:mm:ss") or empty.
// Needs snapshot entries 0, 2 and 3.
std::string SummaryReportText(const std::string& lastDate, const std::vector<int32_t>& snapshot);

// Writes the report to path. Refuses (Error) a snapshot of fewer than four entries and a
// path naming one of the kept files (the source, the database, the export), before the
// last date is asked for; lastDate's failures are passed on, and so are the writing's.
void WriteSummaryReport(Env& env, const std::vector<int32_t>& snapshot, const std::string& path,
                        std::initializer_list<std::string> kept,
                        const std::function<std::string()>& lastDate);

}  // namespace histconv
