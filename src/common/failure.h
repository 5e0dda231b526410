// How a failure is told on the error output: a cause line, then the line that says what to
// do about it. A warning (a run that ends as usual but not as the user meant) is told the
// same way, its first line a warning line.
//
//   Причина: распаковка ./скв 345.htr в /tmp/temp_histconv_AbC123/: ...
//   Что делать: ...
#pragma once

#include <string>
#include <string_view>

namespace histconv {

inline constexpr std::string_view kCausePrefix = "Причина: ";
inline constexpr std::string_view kAdvicePrefix = "Что делать: ";
inline constexpr std::string_view kWarningPrefix = "Предупреждение: ";

struct Failure {
  std::string cause;    // the operation, the path as given, the reason (Russian)
  std::string advice;   // what to do, naming the attribute and value at fault; empty when the
                        // ending's own advice (common/exit_codes.h) is all there is to say
};

}  // namespace histconv
