// A failure caused by what the user asked for (an unknown item, a window outside the
// history, a request beyond the limits): the server answers 400 with its text.
#pragma once

#include <stdexcept>

namespace histconv::view {

class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace histconv::view
