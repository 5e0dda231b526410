// The console of a batch. At a terminal: one progress line over the files (done of total,
// failed so far, files per minute, time left), rewritten in place; redirected: one plain line
// per finished file ("<outcome>: <path>"), so that a log or a script reads them. Either way a
// closing table of counts by outcome.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/row.h"
#include "platform/env.h"

namespace histconv::batch {

// The progress line's text: "Файлы: 42 из 120, сбоев 1, 35 файлов/мин, осталось 2:13". The
// rate and the time left need a minute's worth of files or 10 s of work.
std::string ProgressText(uint64_t done, uint64_t total, uint64_t failed, double elapsedSeconds);

// The closing table: a line per outcome that occurred, with its count, and below the
// failures a line per exit code.
std::vector<std::string> OutcomeTable(const std::vector<Row>& rows);

class BatchConsole {
 public:
  // total: the files to convert (those skipped and not taken are not counted).
  BatchConsole(Env& env, uint64_t total);
  ~BatchConsole();
  BatchConsole(const BatchConsole&) = delete;
  BatchConsole& operator=(const BatchConsole&) = delete;

  // A line of its own (the progress line is erased first and drawn again by the next Tick).
  void Line(const std::string& text);
  // A file's conversion ended.
  void Finished(const Row& row);
  // Redraws the progress line at a terminal; elapsedSeconds since the conversions began.
  void Tick(double elapsedSeconds);
  // Erases the progress line and writes the closing table.
  void Close(const std::vector<Row>& rows);

 private:
  void Erase();

  Env& env_;
  const bool terminal_;
  const uint64_t total_;
  uint64_t done_ = 0, failed_ = 0;
  size_t shownWidth_ = 0;   // characters of the progress line on the screen
};

}  // namespace histconv::batch
