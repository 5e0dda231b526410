#include "batch/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/workspace.h"
#include "batch/batch_console.h"
#include "batch/conversion.h"
#include "batch/journal.h"
#include "batch/output_lock.h"
#include "batch/output_placer.h"
#include "batch/shard.h"
#include "batch/sources.h"
#include "batch/summary_files.h"
#include "common/error.h"
#include "common/exit_codes.h"
#include "platform/system_error_text.h"
#include "text/path_text.h"

namespace histconv::batch {

namespace {

constexpr const char* kBatchFolder = ".histbatch";

// A failure for want of disk space, as the system's texts tell it (histconv's among them).
bool TellsNoSpace(const std::string& text) {
  if (text.find(ErrnoText(ENOSPC)) != std::string::npos) return true;
#ifdef EDQUOT
  if (text.find(ErrnoText(EDQUOT)) != std::string::npos) return true;
#endif
  return false;
}

// Removes a folder of the batch's own work; what a child still holds for a moment stays for
// the next run's clearing. True when nothing is left.
bool RemoveWorkFolder(Env& env, const std::string& path) {
  try {
    env.RemoveTree(path);
    return true;
  } catch (const FileError& e) {
    if (!e.Busy()) throw;
    return false;
  }
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && IsSeparator(path.back()) && !(path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return path;
}

// Whether the path lies in the folder (or is it), links and other names of it included. The
// path need not exist yet: its folders that do are asked about.
bool Inside(Env& env, const std::string& path, const std::string& folder) {
  std::string p = WithoutTrailingSeparators(env.FullPath(path));
  for (;;) {
    if (env.IsSameFile(p, folder)) return true;
    const std::string parent = FolderPart(p);
    if (parent.empty() || parent == p) return false;
    p = parent;
  }
}

Row NotTaken(const SourceFile& file) {
  Row row = RowOf(file);
  switch (file.kind) {
    case SourceKind::kCaseVariant:
      row.outcome = Outcome::kNotConverted;
      row.meaning = "не взят: histconv не принимает такое расширение";
      break;
    case SourceKind::kUnreadable:
      row.outcome = Outcome::kFailed;
      row.meaning = "папка не прочитана";
      break;
    default:
      row.outcome = Outcome::kFailed;
      row.meaning = "файл не взят";
      break;
  }
  row.cause = file.problem;
  return row;
}

class BatchRun {
 public:
  BatchRun(Env& env, const Options& options, const std::string& histconv, int64_t graceMs,
           RunningChildren& children)
      : env_(env), options_(options), children_(children) {
    setup_.histconv = histconv;
    setup_.passed = options.passed;
    setup_.timeoutMs = options.timeoutMs;
    setup_.graceMs = graceMs;
  }

  BatchEnd Run() {
    Sources sources = Gather();
    PrepareOutputFolder();
    files_ = std::move(sources.files);
    if (options_.shard) {
      std::erase_if(files_, [&](const SourceFile& f) { return !InShard(f.relative, *options_.shard); });
    }
    const size_t skipped = Plan();
    BatchConsole console(env_, pending_.size());
    StartLines(console, sources.duplicates, skipped);
    ConvertAll(console);
    RemoveWorkFolder(env_, work_);
    return Finish(console);
  }

 private:
  // The files of the arguments and the lists, once it is clear that the output folder will
  // not feed the batch its own outputs. Throws Error when the batch cannot start.
  Sources Gather() {
    std::vector<std::string> arguments = options_.sources;
    for (const std::string& list : options_.lists) {
      std::vector<std::string> paths = ReadSourceList(env_, list);
      arguments.insert(arguments.end(), paths.begin(), paths.end());
    }
    for (const std::string& argument : arguments) {
      if (env_.DirExists(argument) && Inside(env_, options_.out, argument)) {
        throw Error("папка результатов " + options_.out + " лежит внутри источника " + argument +
                    ": выходные файлы попали бы в следующую обработку; укажите --out вне источников");
      }
    }
    Sources sources = CollectSources(env_, arguments);
    if (sources.files.empty()) {
      throw Error("в источниках нет файлов .htr и .his (папки просмотрены со всеми вложенными)");
    }
    return sources;
  }

  // The output folder made and taken for this batch, its journal read. Throws Error when the
  // folder cannot be used.
  void PrepareOutputFolder() {
    const std::string& out = options_.out;
    const bool hadJournal = env_.FileExists(JoinPath(out, kJournalName));
    for (const char* name : kSummaryNames) {
      if (!hadJournal && !options_.force && env_.FileExists(JoinPath(out, name))) {
        throw Error("в папке результатов уже есть " + std::string(name) +
                    ", сделанный не histbatch: укажите другую папку --out (или --force, чтобы заменить)");
      }
    }
    try {
      env_.MakeDirs(out);
    } catch (const Error& e) {
      throw Error(std::string(e.what()) + "; укажите папку результатов, в которую можно писать");
    }
    const std::string batchFolder = JoinPath(out, kBatchFolder);
    lock_.emplace(env_, batchFolder);
    work_ = JoinPath(batchFolder, "work");
    // What a killed batch left of its conversions.
    if (!RemoveWorkFolder(env_, work_)) {
      throw Error("не удается очистить " + work_ + ": файл в ней занят");
    }
    env_.MakeDirs(work_);
    journal_.emplace(env_, out);
    placer_.emplace(env_, out, *journal_, options_.force);
  }

  // The row of every file that is not to be converted now; the others pending. Returns how
  // many an earlier run converted.
  size_t Plan() {
    rows_.assign(files_.size(), std::nullopt);
    size_t skipped = 0;
    for (size_t i = 0; i < files_.size(); ++i) {
      const SourceFile& f = files_[i];
      if (f.kind != SourceKind::kHistory) {
        rows_[i] = NotTaken(f);
      } else if (std::optional<Row> earlier = Earlier(f)) {
        rows_[i] = std::move(earlier);
        ++skipped;
      } else {
        pending_.push_back(i);
      }
    }
    return skipped;
  }

  // The pending files converted by as many workers as --jobs says, the console told of each.
  void ConvertAll(BatchConsole& console) {
    const auto began = std::chrono::steady_clock::now();
    const size_t jobs = std::min<size_t>(options_.jobs.value_or(DefaultJobs(env_.ProcessorCount())), pending_.size());
    std::vector<std::thread> workers;
    running_ = static_cast<unsigned>(jobs);
    for (size_t i = 0; i < jobs; ++i) workers.emplace_back([this] { Work(); });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(500));
        for (; !finished_.empty(); finished_.pop_front()) console.Finished(*rows_[finished_.front()]);
        if (!noSpaceLine_.empty()) {
          console.Line(noSpaceLine_);
          noSpaceLine_.clear();
        }
        if (running_ == 0) break;
        console.Tick(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
      }
    }
    for (std::thread& w : workers) w.join();
  }

  // The table of outcomes written and the closing lines.
  BatchEnd Finish(BatchConsole& console) {
    const bool interrupted = children_.Interrupted();
    std::vector<Row> rows;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (rows_[i]) {
        rows.push_back(*rows_[i]);
      } else if (!interrupted) {
        // Never started: the disk filled.
        Row row = RowOf(files_[i]);
        row.outcome = Outcome::kFailed;
        row.meaning = "файл не обработан";
        row.cause = "не начат: на диске папки результатов нет свободного места; освободите место "
                    "и запустите histbatch снова, готовые файлы он пропустит";
        rows.push_back(std::move(row));
      }
    }
    int code = BatchExitCode(rows);
    std::string written = "Таблица итогов: " + JoinPath(options_.out, "summary.csv") +
                          " (и summary.json, summary.html)";
    try {
      WriteSummaries(env_, options_.out, rows);
    } catch (const Error& e) {
      written = std::string("Таблица итогов не записана: ") + e.what();
      code = kBatchFailed;
    }
    console.Close(rows);
    if (interrupted) {
      console.Line("Обработка прервана: незаконченные файлы не записаны, повторный запуск доделает их.");
    }
    console.Line(written);
    return BatchEnd{code, interrupted};
  }

  // The row of an earlier run that converted the file from this very source with the same
  // arguments, when all its outputs are still there.
  std::optional<Row> Earlier(const SourceFile& f) {
    if (options_.force) return std::nullopt;
    const auto found = journal_->Entries().find(f.relative);
    if (found == journal_->Entries().end()) return std::nullopt;
    const JournalEntry& e = found->second;
    if (e.path != f.fullPath || e.row.size != f.size || e.mtimeNs != f.mtimeNs ||
        e.options != options_.passed || !Converted(e.row)) {
      return std::nullopt;
    }
    for (const std::string* output : {&e.row.exportPath, &e.row.reportPath, &e.row.logPath}) {
      if (!output->empty() && !env_.FileExists(placer_->PathOf(*output))) return std::nullopt;
    }
    Row row = e.row;
    row.outcome = Outcome::kSkipped;
    row.sourceArgument = f.argument;
    return row;
  }

  void StartLines(BatchConsole& console, size_t duplicates, size_t skipped) {
    console.Line("Файлов: " + std::to_string(files_.size()) + ", преобразовать: " +
                 std::to_string(pending_.size()));
    if (duplicates > 0) {
      console.Line("Указаны дважды (через разные источники) и будут преобразованы один раз: " +
                   std::to_string(duplicates));
    }
    if (skipped > 0) {
      console.Line("Пропущено уже преобразованных из тех же файлов: " + std::to_string(skipped) +
                   " (чтобы преобразовать их заново, укажите --force)");
    }
  }

  void Work() {
    for (;;) {
      const size_t k = next_++;
      if (k >= pending_.size() || stop_ || children_.Interrupted()) break;
      const size_t index = pending_[k];
      std::optional<Row> row = Convert(files_[index], k);
      std::lock_guard<std::mutex> lock(mutex_);
      if (row) {
        rows_[index] = std::move(row);
        finished_.push_back(index);
      }
      wake_.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    wake_.notify_one();
  }

  // No new file starts once the disk is full.
  void StopForSpace() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stop_.exchange(true)) {
      noSpaceLine_ = "На диске нет свободного места: новые файлы не начинаются. Освободите место и "
                     "запустите histbatch снова: готовые файлы он пропустит.";
    }
  }

  // The whole conversion of one file; absent when the batch was interrupted meanwhile.
  std::optional<Row> Convert(const SourceFile& file, size_t number) {
    const std::string staging = JoinPath(work_, std::to_string(number));
    Row row = RowOf(file);
    try {
      env_.MakeDirs(staging);
      Conversion c = ConvertFile(env_, setup_, file, staging, children_);
      if (c.interrupted || c.row.outcome == Outcome::kTimeout) {
        // The child may have been ended before it could remove its workspace.
        RemoveFinishedWorkspaces(env_, tempPathForImport(env_, file.path));
      }
      if (c.interrupted) {
        RemoveWorkFolder(env_, staging);
        return std::nullopt;
      }
      row = Place(c, file);
      RemoveWorkFolder(env_, staging);
    } catch (const std::exception& e) {
      row.outcome = Outcome::kFailed;
      row.meaning = "файл не обработан";
      row.cause = e.what();
      try {
        env_.RemoveTree(staging);
      } catch (const Error&) {
        // Goes with the next run's clearing of the work folder.
      }
    }
    if (!Converted(row) && TellsNoSpace(row.cause)) StopForSpace();
    return row;
  }

  // The journal's line first, then the outputs under their names: a name holds a file of
  // this batch only once the journal says so.
  Row Place(Conversion& c, const SourceFile& file) {
    placer_->Claim(c.outputs, file.relative);
    Row row = WithOutputs(c.row, c.outputs);
    journal_->Append(JournalEntry{row, file.fullPath, file.mtimeNs, options_.passed});
    if (!placer_->Move(c.outputs)) {
      row = WithOutputs(c.row, c.outputs);
      try {
        journal_->Append(JournalEntry{row, file.fullPath, file.mtimeNs, options_.passed});
      } catch (const Error&) {
        // The line before names outputs that are not there: a later run converts it again.
      }
    }
    return row;
  }

  // The row with the outputs that may take (or took) their names; one that may not fails
  // the file, and says why.
  static Row WithOutputs(const Row& converted, const std::vector<StagedOutput>& outputs) {
    Row row = converted;
    std::string problems;
    for (const StagedOutput& out : outputs) {
      if (!out.problem.empty()) {
        problems += (problems.empty() ? "" : "; ") + out.problem;
        continue;
      }
      switch (out.kind) {
        case OutputKind::kExport: row.exportPath = out.relative; break;
        case OutputKind::kReport: row.reportPath = out.relative; break;
        case OutputKind::kLog: row.logPath = out.relative; break;
      }
    }
    if (!problems.empty()) {
      row.outcome = Outcome::kFailed;
      row.cause = row.cause.empty() ? problems : row.cause + "; " + problems;
    }
    return row;
  }

  Env& env_;
  const Options& options_;
  RunningChildren& children_;
  ConversionSetup setup_;
  std::optional<OutputLock> lock_;
  std::string work_;
  std::optional<Journal> journal_;
  std::optional<OutputPlacer> placer_;
  std::vector<SourceFile> files_;
  std::vector<std::optional<Row>> rows_;   // by file; set once its conversion ended
  std::vector<size_t> pending_;            // the files to convert
  std::atomic<size_t> next_{0};            // the next of pending_ to start
  std::atomic<bool> stop_{false};          // no new file starts
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<size_t> finished_;            // files ended since the console last looked
  unsigned running_ = 0;                   // workers still working
  std::string noSpaceLine_;
};

}  // namespace

Batch::Batch(Env& env, Options options, std::string histconv, int64_t graceMs)
    : env_(env), options_(std::move(options)), histconv_(std::move(histconv)), graceMs_(graceMs) {}

BatchEnd Batch::Run() { return BatchRun(env_, options_, histconv_, graceMs_, children_).Run(); }

}  // namespace histconv::batch
