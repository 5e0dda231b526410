#include "batch/conversion.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "batch/whole_file.h"
#include "common/error.h"
#include "common/exit_codes.h"
#include "common/run_facts.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv::batch {

namespace {

using Clock = std::chrono::steady_clock;

// The last line of the log that says anything: for a failure without a cause line, its
// failure line.
std::string LastLine(const std::string& log) {
  size_t end = log.size();
  while (end > 0) {
    while (end > 0 && (log[end - 1] == '\n' || log[end - 1] == '\r' || log[end - 1] == ' ')) --end;
    const size_t start = log.find_last_of('\n', end == 0 ? 0 : end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    if (end > from) return log.substr(from, end - from);
    if (start == std::string::npos) break;
    end = start;
  }
  return "";
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// How the child's end reads in the row.
void Classify(const ProcessEnd& end, const RunFacts& facts, const std::string& log, Row& row) {
  if (!end.code) {
    row.outcome = Outcome::kFailed;
    row.meaning = "histconv завершился аварийно";
    row.cause = "histconv завершился по сигналу " + std::to_string(end.signal) +
                " на этом файле: пришлите файл в поддержку";
    return;
  }
  const int32_t code = HistconvCode(*end.code);
  row.exitCode = code;
  const std::optional<std::string> meaning = ExitCodeMeaning(code);
  if (!meaning) {
    row.outcome = Outcome::kFailed;
    row.meaning = "histconv завершился аварийно";
    row.cause = "histconv завершился с кодом " + Hex(static_cast<uint32_t>(code)) +
                ", которого нет в его таблице кодов: пришлите файл в поддержку";
    return;
  }
  row.meaning = *meaning;
  if (code == kDone) {
    row.outcome = Outcome::kDone;
  } else if (code == kPartlyRead) {
    row.outcome = Outcome::kDamaged;
    row.damaged = true;
    row.cause = facts.damage;
  } else {
    row.outcome = Outcome::kFailed;
    row.cause = !facts.cause.empty() ? facts.cause : LastLine(log);
  }
}

}  // namespace

std::string LimitText(int64_t ms) {
  if (ms % (3600 * 1000) == 0) return std::to_string(ms / (3600 * 1000)) + " ч";
  if (ms % (60 * 1000) == 0) return std::to_string(ms / (60 * 1000)) + " мин";
  return std::to_string((ms + 999) / 1000) + " с";
}

Conversion ConvertFile(Env& env, const ConversionSetup& setup, const SourceFile& file,
                       const std::string& staging, RunningChildren& children) {
  Conversion c;
  c.row = RowOf(file);
  const std::string name = FileNamePart(file.path);
  const std::string report = JoinPath(staging, name + ".report.txt");
  const std::string log = JoinPath(staging, name + ".log");
  const std::string factsPath = JoinPath(staging, "facts.txt");
  std::vector<std::string> args = {"-src", file.path, "-out", JoinPath(staging, ""), "-rept", report};
  args.insert(args.end(), setup.passed.begin(), setup.passed.end());
  // The outputs go into the folder of the source's relative path.
  const std::string below = FolderPart(file.relative);
  const auto target = [&](const std::string& fileName) {
    return below.empty() ? fileName : below + "/" + fileName;
  };

  const auto started = Clock::now();
  std::unique_ptr<ChildProcess> child =
      env.StartProcess({setup.histconv, args, log, {{kRunFactsVariable, factsPath}}});
  std::optional<ProcessEnd> end;
  bool timedOut = false;
  std::optional<Clock::time_point> askedToEnd;   // when the child was asked to end
  {
    RunningChildren::Entry entry(children, *child);
    const auto deadline = started + std::chrono::milliseconds(setup.timeoutMs);
    while (!(end = child->Wait(100))) {
      const auto now = Clock::now();
      if (!askedToEnd && children.Interrupted()) askedToEnd = now;
      if (!askedToEnd && now >= deadline) {
        timedOut = true;
        askedToEnd = now;
        child->Interrupt();
      }
      if (askedToEnd && now - *askedToEnd >= std::chrono::milliseconds(setup.graceMs)) {
        child->Kill();
        end = child->Wait(-1);
        break;
      }
    }
  }
  c.row.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (children.Interrupted() && !timedOut) {
    c.interrupted = true;
    return c;
  }

  const std::string logText = ReadWholeFile(env, log).value_or("");
  const RunFacts facts = ParseRunFacts(ReadWholeFile(env, factsPath).value_or(""));
  if (timedOut) {
    c.row.outcome = Outcome::kTimeout;
    c.row.meaning = "histconv остановлен: превышено время на файл";
    c.row.cause = "histconv не закончил файл за " + LimitText(setup.timeoutMs) +
                  " (--timeout) и остановлен; если файл просто большой, дайте больше времени";
  } else {
    Classify(*end, facts, logText, c.row);
  }
  if (c.row.outcome == Outcome::kDone || c.row.outcome == Outcome::kDamaged) {
    c.row.records = facts.records;
    c.row.firstTime = facts.firstTime;
    c.row.lastTime = facts.lastTime;
    c.row.well = facts.well;
    c.row.cluster = facts.cluster;
    c.row.field = facts.field;
    const std::string exported = JoinPath(staging, FileNamePart(facts.exportPath));
    if (!facts.exportPath.empty() && env.FileExists(exported)) {
      c.outputs.push_back({OutputKind::kExport, exported, target(FileNamePart(exported)), ""});
    }
    if (env.FileExists(report)) {
      c.outputs.push_back({OutputKind::kReport, report, target(name + ".report.txt"), ""});
    }
  }
  c.outputs.push_back({OutputKind::kLog, log, target(name + ".log"), ""});
  return c;
}

}  // namespace histconv::batch
