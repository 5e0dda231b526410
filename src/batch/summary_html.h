// summary.html: the batch's outcomes as one page that opens from disk (no network, no
// server): the table of files and the chart of the periods they cover, drawn by the page's
// script from the summary JSON inlined into it.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace histconv::batch {

// The page for a summary.json text (UTF-8). The JSON goes into the page as the text of a
// script element with every '<' and U+2028/U+2029 written as a \u escape, so that no file
// name or cause in it can end that element or start another.
std::string SummaryHtml(std::string_view summaryJson);

void WriteSummaryHtml(std::ostream& out, std::string_view summaryJson);

}  // namespace histconv::batch
