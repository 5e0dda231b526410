#include "histview/session/abandonment.h"

#include <cstdio>

#include "archive/workspace.h"
#include "common/error.h"
#include "text/path_text.h"
#include "platform/file_removal.h"

namespace histconv::view {

void Abandonment::Watch(const std::string& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

void Abandonment::Abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  if (!folder_) return;
  RemoveTreeQuietly(env_, *folder_);
  if (!env_.DirExists(*folder_)) return;
  // What is still held stays for the sweep of a later start: it needs the owner record.
  try {
    StdioFile record = env_.CreateOrTruncateFile(JoinPath(*folder_, kOwnerFileName));
    const std::string text = std::to_string(env_.ProcessId()) + "\n";
    std::fwrite(text.data(), 1, text.size(), record.get());
  } catch (...) {
  }
}

void AbandonableEnv::Check() const {
  if (abandonment_ && abandonment_->Abandoned()) throw Error("просмотр прерван");
}

}  // namespace histconv::view
