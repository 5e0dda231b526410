// The text of one trace entry, shared by the implementations of the seam.
#pragma once

#include <string>
#include <string_view>

namespace histconv {

// "ERROR " before an error entry; line breaks inside the text written as \n and \r, so
// that every entry is one line.
inline std::string TraceEntryText(std::string_view text, bool error) {
  std::string out = error ? "ERROR " : "";
  out.reserve(out.size() + text.size() + 1);
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

}  // namespace histconv
