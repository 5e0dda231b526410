// Whether a line for the user is Russian: what a cause or advice line says in words of its
// own, leaving out what it names (paths, file names, attributes, values, the library's own
// detail in parentheses).
#pragma once

#include <string>
#include <vector>

namespace histconv::testing {

// The words of a line that are neither a path nor a file name (no "/", "\\" or ".") nor
// inside parentheses, each followed by a blank.
std::string OwnWords(const std::string& line);

bool HasLatinLetter(const std::string& text);
bool HasCyrillicLetter(const std::string& text);

// The words of a line with Latin letters that it does not name: not in OwnWords' sense a
// path, no attribute or option ("-out", "--save_his"), not one of the names given.
std::vector<std::string> ForeignWords(const std::string& line,
                                      const std::vector<std::string>& names);

}  // namespace histconv::testing
