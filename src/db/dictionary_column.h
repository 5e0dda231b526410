// The column of a dictionary id in the params and settings tables of a history database.
#pragma once

#include <cstdint>
#include <string>

namespace histconv {

// "p" and the id in decimal, in brackets when negative so that the name stays one
// identifier. Never in double quotes: SQLite reads a double-quoted name that no column bears
// as a text, and the name would be read as every row's value; in brackets a missing column
// fails the statement.
std::string DictionaryColumn(int64_t id);

}  // namespace histconv
