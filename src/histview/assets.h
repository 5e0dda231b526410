// The page of the viewer, embedded at build time (cmake/embed_files.cmake generates the
// definition from web/ and the uPlot package).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace histconv::view {

struct Asset {
  const char* name;   // the file name the page asks for, e.g. "app.js"
  const char* data;
  std::size_t size;

  std::string_view Bytes() const { return {data, size}; }
};

const std::vector<Asset>& Assets();

}  // namespace histconv::view
