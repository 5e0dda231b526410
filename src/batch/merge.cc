#include "batch/merge.h"

#include <algorithm>
#include <set>
#include <utility>

#include "batch/batch_console.h"
#include "batch/summary_files.h"
#include "batch/summary_json.h"
#include "batch/whole_file.h"
#include "common/error.h"
#include "text/path_text.h"

namespace histconv::batch {

namespace {

std::vector<std::string> Steps(const std::string& path) {
  std::vector<std::string> steps;
  std::string step;
  for (const char c : path) {
    if (IsSeparator(c)) {
      if (!step.empty()) steps.push_back(step);
      step.clear();
    } else {
      step += c;
    }
  }
  if (!step.empty()) steps.push_back(step);
  return steps;
}

}  // namespace

std::string RelativeWay(const std::string& from, const std::string& to) {
  const std::vector<std::string> a = Steps(from), b = Steps(to);
  // The steps that no ".." goes above: a drive ("C:"), a share ("\\\\server\\share").
  const bool share = from.size() > 1 && IsSeparator(from[0]) && IsSeparator(from[1]);
  const size_t anchor = share ? 2 : (!from.empty() && IsSeparator(from[0])) ? 0 : 1;
  bool same = a.size() >= anchor && b.size() >= anchor;
  for (size_t i = 0; same && i < anchor; ++i) same = a[i] == b[i];
  if (!same) {
    std::string way = to;
    std::replace(way.begin(), way.end(), '\\', '/');
    return way;
  }
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string way;
  for (size_t i = common; i < a.size(); ++i) way += way.empty() ? ".." : "/..";
  for (size_t i = common; i < b.size(); ++i) way += (way.empty() ? "" : "/") + b[i];
  return way;
}

int MergeSummaries(Env& env, const std::vector<std::string>& folders, const std::string& out) {
  env.MakeDirs(out);
  const std::string outFull = env.FullPath(out);
  std::vector<Row> rows;
  for (const std::string& folder : folders) {
    const std::string path = JoinPath(folder, "summary.json");
    std::vector<Row> part;
    try {
      const std::optional<std::string> text = ReadWholeFile(env, path);
      if (!text) {
        throw Error("нет таблицы итогов: укажите папки --out частей, в которых histbatch закончил работу");
      }
      part = ParseSummaryJson(*text);
    } catch (const Error& e) {
      throw Error(path + ": " + e.what());
    }
    const std::string way = RelativeWay(outFull, env.FullPath(folder));
    for (Row& row : part) {
      for (std::string* output : {&row.exportPath, &row.reportPath, &row.logPath}) {
        if (!output->empty() && !way.empty()) *output = way + "/" + *output;
      }
      rows.push_back(std::move(row));
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.source, a.sourceArgument) < std::tie(b.source, b.sourceArgument);
  });
  size_t twice = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].source == rows[i - 1].source && rows[i].sourceArgument == rows[i - 1].sourceArgument) ++twice;
  }
  WriteSummaries(env, out, rows);
  env.WriteLine("Сведено таблиц: " + std::to_string(folders.size()) + ", файлов: " + std::to_string(rows.size()));
  if (twice > 0) {
    env.WriteLine("Файлов, которые есть в нескольких таблицах: " + std::to_string(twice) +
                  " — части пересекаются: проверьте, что у всех частей одно N в --shard K/N");
  }
  for (const std::string& line : OutcomeTable(rows)) env.WriteLine(line);
  env.WriteLine("Таблица итогов: " + JoinPath(out, "summary.csv") + " (и summary.json, summary.html)");
  return BatchExitCode(rows);
}

}  // namespace histconv::batch
