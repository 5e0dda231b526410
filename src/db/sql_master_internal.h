// Pieces shared by the two halves of SqlMaster (helper layer and schema).
#pragma once

namespace histconv {

// The source label under which SqlMaster reports its failures to the trace log.
inline constexpr const char* kSqlMasterLabel = "..\\inc\\SqlMaster";

}  // namespace histconv
