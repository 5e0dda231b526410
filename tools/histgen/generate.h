// The history generator: a synthetic controller history on disk, a dictionary export XML, a
// parameter history (.parhist), a settings history (.sethist), optionally an error history
// (.erhist), and the two-layer history archive (.htr) that holds them. Used by the histgen
// tool, the tests that need a history on disk and the benchmarks' scripts (through the tool).
//
// Everything is deterministic for a given seed; memory does not grow with the record count
// (the binary histories are written in chunks, the archives stream from disk).
#pragma once

#include <cstdint>
#include <string>

#include "histgen/options.h"

namespace histconv::histgen {

struct Output {
  std::string xml, parhist, sethist, htr;
  std::string erhist;            // empty when no error history was asked for
  int64_t records = 0, setrecords = 0;
  int32_t well = 0, cluster = 0, field = 0;    // numbers carried by every settings record
  double files_seconds = 0, archives_seconds = 0;   // time spent writing the files, packing
};

// One complete history: folder/B.xml, B.parhist, B.sethist (and B.erhist when asked for) and
// B.htr (outer archive holding the inner archive B, which holds those files). The inner
// archive is removed afterwards unless keep_inner is set. Throws Error on options out of
// range and on files that cannot be written.
Output Generate(const Options& o, const std::string& folder, const std::string& base,
                bool keep_inner = false);

}  // namespace histconv::histgen
