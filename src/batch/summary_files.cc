#include "batch/summary_files.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "batch/local_time.h"
#include "batch/summary_csv.h"
#include "batch/summary_html.h"
#include "batch/summary_json.h"
#include "common/error.h"
#include "platform/system_error_text.h"
#include "text/path_text.h"

namespace histconv::batch {

namespace {

void WriteWhole(Env& env, const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp-" + std::to_string(env.ProcessId());
  {
    StdioFile file = env.CreateOrTruncateFile(temp);
    if (!file) throw Error("не удается создать " + temp + ": " + ErrnoText(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    const int error = errno;
    if (std::fclose(file.release()) != 0 || !written) {
      env.RemoveFile(temp);
      throw Error("не удается записать " + path + ": " + ErrnoText(written ? errno : error));
    }
  }
  try {
    env.MoveFileReplacing(temp, path);
  } catch (const Error&) {
    env.RemoveFile(temp);
    throw;
  }
}

}  // namespace

void WriteSummaries(Env& env, const std::string& folder, const std::vector<Row>& rows) {
  const std::string json = SummaryJsonText(rows, LocalTimeNow());
  std::ostringstream html;
  WriteSummaryHtml(html, json);
  WriteWhole(env, JoinPath(folder, kSummaryNames[0]), json);
  WriteWhole(env, JoinPath(folder, kSummaryNames[1]), SummaryCsvText(rows));
  WriteWhole(env, JoinPath(folder, kSummaryNames[2]), html.str());
}

}  // namespace histconv::batch
