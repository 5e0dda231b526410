#include "platform/file_error.h"

#include <cerrno>
#include <memory>

#include "platform/system_error_text.h"

namespace histconv {

namespace {

FileError::Kind KindOfErrno(int err) {
  switch (err) {
    case ENOENT: return FileError::Kind::kMissing;
    case EEXIST: return FileError::Kind::kNameTaken;
    case EBUSY:
    case ETXTBSY: return FileError::Kind::kBusy;
    default: return FileError::Kind::kOther;
  }
}

}  // namespace

FileError::FileError(const std::string& doing, const std::string& reason, int code, Kind kind,
                     const std::string& advice)
    : Error(doing + ": " + reason, advice),
      reason_(std::make_shared<const std::string>(reason)),
      code_(code),
      kind_(kind) {}

FileError FileError::FromErrno(const std::string& doing, int err, const std::string& advice) {
  return WithReason(doing, ErrnoText(err), err, advice);
}

FileError FileError::WithReason(const std::string& doing, const std::string& reason, int err,
                                const std::string& advice) {
  return FileError(doing, reason, err, KindOfErrno(err), advice);
}

}  // namespace histconv
