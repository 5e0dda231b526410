#include "batch/batch_console.h"

#include <map>

#include "text/date_text.h"

namespace histconv::batch {

namespace {

// Characters (not bytes) of a UTF-8 text.
size_t Width(const std::string& text) {
  size_t n = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string Padded(const std::string& text, size_t width) {
  const size_t w = Width(text);
  return w >= width ? text : text + std::string(width - w, ' ');
}

bool Failed(const Row& row) { return !Converted(row); }

// The line of a finished file when the console is redirected.
std::string FileLine(const Row& row) {
  std::string line(OutcomeText(row.outcome));
  if (row.outcome == Outcome::kFailed && row.exitCode) line += " (" + std::to_string(*row.exitCode) + ")";
  return line + ": " + row.source;
}

}  // namespace

std::string ProgressText(uint64_t done, uint64_t total, uint64_t failed, double elapsedSeconds) {
  std::string text = "Файлы: " + std::to_string(done) + " из " + std::to_string(total) +
                     ", сбоев " + std::to_string(failed);
  if (done > 0 && elapsedSeconds >= 10) {
    const double perMinute = static_cast<double>(done) * 60 / elapsedSeconds;
    text += ", " + std::to_string(static_cast<uint64_t>(perMinute + 0.5)) + " файлов/мин";
    if (total > done) {
      const double left = static_cast<double>(total - done) * elapsedSeconds / static_cast<double>(done);
      text += ", осталось " + ClockText(static_cast<uint64_t>(left + 0.5));
    }
  }
  return text;
}

std::vector<std::string> OutcomeTable(const std::vector<Row>& rows) {
  std::map<Outcome, uint64_t> byOutcome;
  std::map<std::optional<int32_t>, uint64_t> failedByCode;
  std::map<std::optional<int32_t>, std::string> meanings;
  for (const Row& r : rows) {
    ++byOutcome[r.outcome];
    if (r.outcome == Outcome::kFailed) {
      ++failedByCode[r.exitCode];
      meanings[r.exitCode] = r.exitCode ? r.meaning : "без кода histconv";
    }
  }
  std::vector<std::pair<std::string, uint64_t>> lines;
  for (const auto& [outcome, count] : byOutcome) {
    lines.push_back({"  " + std::string(OutcomeText(outcome)), count});
    if (outcome != Outcome::kFailed) continue;
    for (const auto& [code, n] : failedByCode) {
      const std::string label = code ? std::to_string(*code) + " " : std::string();
      lines.push_back({"    " + label + meanings[code], n});
    }
  }
  size_t width = 0;
  for (const auto& l : lines) width = std::max(width, Width(l.first));
  std::vector<std::string> table = {"Итог: файлов " + std::to_string(rows.size())};
  for (const auto& [label, count] : lines) table.push_back(Padded(label, width + 2) + std::to_string(count));
  return table;
}

BatchConsole::BatchConsole(Env& env, uint64_t total)
    : env_(env), terminal_(env.ConsoleIsTerminal()), total_(total) {}

BatchConsole::~BatchConsole() { Erase(); }

void BatchConsole::Erase() {
  if (shownWidth_ == 0) return;
  env_.Write("\r" + std::string(shownWidth_, ' ') + "\r");
  shownWidth_ = 0;
}

void BatchConsole::Line(const std::string& text) {
  Erase();
  env_.WriteLine(text);
}

void BatchConsole::Finished(const Row& row) {
  ++done_;
  if (Failed(row)) ++failed_;
  if (!terminal_) env_.WriteLine(FileLine(row));
}

void BatchConsole::Tick(double elapsedSeconds) {
  if (!terminal_) return;
  const std::string text = ProgressText(done_, total_, failed_, elapsedSeconds);
  const size_t width = Width(text);
  std::string line = "\r" + text;
  if (width < shownWidth_) line += std::string(shownWidth_ - width, ' ');
  env_.Write(line);
  shownWidth_ = std::max(width, shownWidth_);
}

void BatchConsole::Close(const std::vector<Row>& rows) {
  Erase();
  for (const std::string& line : OutcomeTable(rows)) env_.WriteLine(line);
}

}  // namespace histconv::batch
