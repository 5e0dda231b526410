#include "batch/journal.h"

#include <cerrno>
#include <cstdio>

#include "batch/summary_json.h"
#include "batch/whole_file.h"
#include "common/error.h"
#include "platform/system_error_text.h"
#include "text/path_text.h"

namespace histconv::batch {

namespace {

std::string LineOf(const JournalEntry& e) {
  Json j = RowJson(e.row);
  j["path"] = e.path;
  j["mtimeNs"] = e.mtimeNs ? Json(*e.mtimeNs) : Json(nullptr);
  j["options"] = e.options;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<JournalEntry> EntryOf(const std::string& line) {
  const Json j = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  std::optional<Row> row = RowFromJson(j);
  if (!row) return std::nullopt;
  JournalEntry e;
  e.row = std::move(*row);
  if (j.contains("path") && j["path"].is_string()) e.path = j["path"].get<std::string>();
  if (j.contains("mtimeNs") && j["mtimeNs"].is_number_integer()) e.mtimeNs = j["mtimeNs"].get<int64_t>();
  if (j.contains("options") && j["options"].is_array()) {
    for (const Json& o : j["options"]) {
      if (o.is_string()) e.options.push_back(o.get<std::string>());
    }
  }
  return e;
}

}  // namespace

Journal::Journal(Env& env, const std::string& folder) : path_(JoinPath(folder, kJournalName)) {
  std::string bytes;
  if (env.FileExists(path_)) {
    std::string why;
    std::optional<std::string> text = ReadWholeFile(env, path_, &why);
    if (!text) throw Error("не удается прочитать журнал " + path_ + ": " + why);
    bytes = std::move(*text);
  }
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    if (std::optional<JournalEntry> e = EntryOf(bytes.substr(start, end - start))) {
      for (const std::string* out : {&e->row.exportPath, &e->row.reportPath, &e->row.logPath}) {
        if (!out->empty()) outputs_.insert(*out);
      }
      const std::string source = e->row.source;
      entries_[source] = std::move(*e);
    }
    start = end + 1;
  }
  try {
    file_ = env.OpenFileForAppend(path_);
  } catch (const FileError& e) {
    throw Error("не удается открыть журнал " + path_ + ": " + e.reason());
  }
  // Every line goes to the file in one write of its own, without a buffer that could hold
  // part of it back.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  // A line cut short ends before the next one.
  torn_ = !bytes.empty() && bytes.back() != '\n';
}

bool Journal::MadeByBatch(const std::string& output) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputs_.count(output) != 0;
}

void Journal::Append(const JournalEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string line = (torn_ ? "\n" : "") + LineOf(entry);
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size()) {
    const int error = errno;
    // Part of the line may have reached the file.
    torn_ = true;
    std::clearerr(file_.get());
    throw Error("не удается записать журнал " + path_ + ": " + ErrnoText(error));
  }
  torn_ = false;
  for (const std::string* out : {&entry.row.exportPath, &entry.row.reportPath, &entry.row.logPath}) {
    if (!out->empty()) outputs_.insert(*out);
  }
}

}  // namespace histconv::batch
