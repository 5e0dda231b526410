// Pieces shared by the two halves of SqlMaster (helper layer and schema).
#pragma once

#include <string>

namespace histconv {

// The source label under which SqlMaster reports its failures to the trace log.
inline constexpr const char* kSqlMasterLabel = "..\\inc\\SqlMaster";

// Creates (or truncates to) an empty file of length 0. Throws Error.
void CreateEmptyFile(const std::string& path);

}  // namespace histconv
