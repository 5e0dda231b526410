// The one error type of histconv: failures that an operation passes on to its caller.
#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace histconv {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
  explicit Error(const char* what) : std::runtime_error(what) {}
  // A failure that also says what the user does about it (Russian, naming the attribute or
  // the path at fault): the "Что делать" line that follows its cause (common/failure.h).
  Error(const std::string& what, const std::string& advice)
      : std::runtime_error(what),
        advice_(advice.empty() ? nullptr : std::make_shared<const std::string>(advice)) {}

  // Empty when the failure does not say.
  const std::string& advice() const noexcept {
    static const std::string kNone;
    return advice_ ? *advice_ : kNone;
  }

 private:
  // Shared, so that copying the exception never throws.
  std::shared_ptr<const std::string> advice_;
};

// The advice of a failure: an Error's own, else none.
inline std::string AdviceOf(const std::exception& e) {
  const auto* error = dynamic_cast<const Error*>(&e);
  return error != nullptr ? error->advice() : std::string();
}

}  // namespace histconv
