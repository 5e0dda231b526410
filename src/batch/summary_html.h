// summary.html: the table of outcomes and the coverage chart of the fleet, one page that
// opens from the disk (no network, no server), with summary.json inlined.
#pragma once

#include <ostream>
#include <string>

namespace histconv::batch {

void WriteSummaryHtml(std::ostream& out, const std::string& summaryJson);

}  // namespace histconv::batch
