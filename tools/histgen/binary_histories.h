// The binary histories of a generated history, little-endian records written in chunks so
// that memory does not grow with the record count: the parameter history (.parhist), the
// settings history (.sethist) and the error history (.erhist).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "histgen/model.h"
#include "histgen/options.h"

namespace histconv::histgen {

// Seconds since 1970 of the first record (throws Error unless every record's time stamp
// fits a 32-bit field from 1970 on).
int64_t StartSeconds(const Options& o);

// The parameter history: records of 4 x (N + 6) bytes.
void WriteParhist(const Model& m, const Options& o, const std::string& path);

// The settings history: records of 20 + 4M bytes; every record changes one setting and
// carries the values of all settings after the change.
int64_t SetRecordCount(const Options& o);
void WriteSethist(const Model& m, const Options& o, const std::string& path);

// The error history: records of 14 bytes, each one parameter change: record number (4),
// time stamp (4), ParNum, the parameter's ID (2), NewPar, its new raw value (4). The changes
// are spread evenly over the parameter history, at times strictly after its first record and
// strictly ascending; they go round the parameters from ID 2 (never "Version").
struct ErhistChange {
  int32_t number = 0;
  int64_t time = 0;              // seconds since 1970-01-01
  int id = 0;                    // params_dictionary ID
  int32_t raw = 0;               // raw value (divided by 10^Degree when the degree constant is on)
};

std::vector<ErhistChange> ErhistChanges(const Model& m, const Options& o);
void WriteErhist(const Model& m, const Options& o, const std::string& path);

}  // namespace histconv::histgen
