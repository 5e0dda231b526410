#include "batch/summary_html.h"

namespace histconv::batch {

// A stand-in until the page itself comes: the table as JSON, for a reader of the source.
void WriteSummaryHtml(std::ostream& out, const std::string& summaryJson) {
  std::string json;
  for (const char c : summaryJson) json += c == '<' ? std::string("\\u003c") : std::string(1, c);
  out << "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>histbatch</title>"
         "</head><body><script type=\"application/json\" id=\"summary\">"
      << json << "</script></body></html>\n";
}

}  // namespace histconv::batch
