// A file embedded into a program at build time (cmake/embed_files.cmake writes the table of a
// program's files): the pages of histview and of histbatch's summary.
#pragma once

#include <cstddef>
#include <string_view>

namespace histconv {

struct EmbeddedFile {
  const char* name;   // the file's name in its page, e.g. "app.js"
  const char* data;
  std::size_t size;

  std::string_view Bytes() const { return {data, size}; }
};

}  // namespace histconv
