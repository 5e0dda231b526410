// Column files for the viewer's tests: the values written through the writer, the file
// ready to read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "histview/store/column_file.h"
#include "platform/env.h"

namespace histconv::view::testing {

inline std::shared_ptr<const ColumnFile> WriteColumn(Env& env, const std::string& stem,
                                                     const std::vector<double>& values) {
  ColumnFileWriter w(env, stem);
  for (double v : values) w.Add(v);
  auto file = std::make_shared<ColumnFile>(env, stem, 0);
  file->SetRows(w.Finish());
  return file;
}

}  // namespace histconv::view::testing
