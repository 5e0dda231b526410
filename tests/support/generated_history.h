// Generated histories built into history databases the way the converter builds them (the
// dictionary export XML decrypted with its binary histories into a ".his"), for the tests
// that need thousands of records and every table a station writes.
#pragma once

#include <string>

#include "histgen/options.h"

namespace histconv::testing {

// Generates the history `base` into folder and builds folder/base.his from it, with the
// error history merged in where the options ask for one; returns the database's path.
// Throws Error when the history is not built.
std::string BuildGeneratedHistory(const histgen::Options& options, const std::string& folder,
                                  const std::string& base);

// The viewer's shared histories, each built once for the whole test program (tests that
// change one work on a CopyHistory): 3000 records a minute from 2016.10.25 00:00:00 to
// 2016.10.27 01:59:00, 20 parameters, 10 settings, seed 11; the plain one in controller
// version 150401100, the re-pointing one in 150300000, whose export re-points "iPump".
const std::string& PlainGeneratedHistory();
const std::string& RepointingGeneratedHistory();

// The shared history with an error history, built once as well: 600 records, 12 parameters,
// 40 changes in its error history; ErrorHistoryOptions() are the options it was generated
// with, for the generator's model of what it holds.
histgen::Options ErrorHistoryOptions();
const std::string& ErrorGeneratedHistory();

// Rows 11..20 of params take the times of rows 21..30 and the other way round: a stretch of
// records written out of time order.
void SwapRecordTimes(const std::string& his);

// A private copy of a history in folder (same file name), for a test that changes it.
std::string CopyHistory(const std::string& his, const std::string& folder);

}  // namespace histconv::testing
