#include "batch/summary_files.h"

#include <sstream>

#include "batch/local_time.h"
#include "batch/summary_csv.h"
#include "batch/summary_html.h"
#include "batch/summary_json.h"
#include "export/export_temp.h"
#include "text/path_text.h"

namespace histconv::batch {

namespace {

// Written aside and moved over the earlier file, as the export writes its files.
void WriteWhole(Env& env, const std::string& folder, const char* name, const std::string& bytes) {
  ExportTempFile out(env, folder, "txt");
  out.file().buffer() = bytes;
  out.Place(JoinPath(folder, name));
}

}  // namespace

void WriteSummaries(Env& env, const std::string& folder, const std::vector<Row>& rows) {
  const std::string json = SummaryJsonText(rows, LocalTimeNow());
  std::ostringstream html;
  WriteSummaryHtml(html, json);
  WriteWhole(env, folder, kSummaryNames[0], json);
  WriteWhole(env, folder, kSummaryNames[1], SummaryCsvText(rows));
  WriteWhole(env, folder, kSummaryNames[2], html.str());
}

}  // namespace histconv::batch
