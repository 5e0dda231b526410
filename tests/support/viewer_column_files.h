// Column files for the viewer's tests: the values written through the writer, the file
// ready to read.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "histview/store/column_file.h"
#include "platform/env.h"

namespace histconv::view::testing {

// A value missing from a column reads as NaN.
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Whether two values of a column are the same, missing ones included.
inline bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

inline std::shared_ptr<const ColumnFile> WriteColumn(Env& env, const std::string& stem,
                                                     const std::vector<double>& values) {
  ColumnFileWriter w(env, stem);
  for (double v : values) w.Add(v);
  auto file = std::make_shared<ColumnFile>(env, stem, 0);
  file->SetRows(w.Finish());
  return file;
}

}  // namespace histconv::view::testing
