// summary.csv: the table of outcomes for a spreadsheet, as a Russian Excel opens it by a
// double click: UTF-8 with a byte-order mark, ";" between the fields, a decimal comma,
// CR LF line ends, times as dd.MM.yyyy HH:mm:ss.
#pragma once

#include <string>
#include <vector>

#include "batch/row.h"

namespace histconv::batch {

std::string SummaryCsvText(const std::vector<Row>& rows);

}  // namespace histconv::batch
