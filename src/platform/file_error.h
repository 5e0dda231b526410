// How a file or folder operation of the platform seam fails: what failed, with its path, the
// system's reason in Russian, and the kind of refusal that a caller may act on.
#pragma once

#include <memory>
#include <string>

#include "common/error.h"

namespace histconv {

class FileError : public Error {
 public:
  enum class Kind {
    kOther,
    kMissing,     // no such file or folder
    kNameTaken,   // something of that name exists
    kBusy,        // held by someone else; worth retrying
  };

  // `doing` names the operation and its path ("не удается открыть /x/y.xml"); the message is
  // it, ": " and the reason. `code` is the errno value of the refusal (on Windows the
  // system's code as the C runtime maps it), which chooses what the user is advised to do.
  FileError(const std::string& doing, const std::string& reason, int code, Kind kind,
            const std::string& advice = {});

  // The failure of a C runtime call that left `err` in errno, on either system.
  static FileError FromErrno(const std::string& doing, int err, const std::string& advice = {});
  // The same with the system's own reason (on Windows, the text of its error code), `err`
  // being the errno value that the code maps to.
  static FileError WithReason(const std::string& doing, const std::string& reason, int err,
                              const std::string& advice = {});

  const std::string& reason() const noexcept { return *reason_; }
  int code() const noexcept { return code_; }
  Kind kind() const noexcept { return kind_; }
  bool Missing() const noexcept { return kind_ == Kind::kMissing; }
  bool NameTaken() const noexcept { return kind_ == Kind::kNameTaken; }
  bool Busy() const noexcept { return kind_ == Kind::kBusy; }

 private:
  std::shared_ptr<const std::string> reason_;   // shared: copying never throws
  int code_;
  Kind kind_;
};

}  // namespace histconv
