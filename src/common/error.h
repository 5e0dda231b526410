// The one error type of histconv: failures that an operation passes on to its caller.
#pragma once

#include <stdexcept>
#include <string>

namespace histconv {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace histconv
