#include "batch/output_placer.h"

#include <algorithm>
#include <cerrno>

#include "common/error.h"
#include "platform/system_error_text.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv::batch {

std::string OutputPlacer::PathOf(const std::string& relative) const {
  std::string native = relative;
  std::replace(native.begin(), native.end(), '/', kPathSeparator);
  return JoinPath(folder_, native);
}

void OutputPlacer::Claim(std::vector<StagedOutput>& outputs, const std::string& source) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (StagedOutput& out : outputs) {
    const std::string path = PathOf(out.relative);
    const auto taken = claimed_.find(out.relative);
    if (taken != claimed_.end() && taken->second != source) {
      out.problem = "файл " + path + " уже получен в этой обработке из " + taken->second +
                    ": второй файл с тем же именем не записан";
    } else if (env_.DirExists(path)) {
      out.problem = "на месте файла " + path + " папка: файл не записан";
    } else if (env_.FileExists(path) && !force_ && !journal_.MadeByBatch(out.relative)) {
      out.problem = "файл " + path +
                    " уже есть, и его сделала не эта обработка: он не заменён (чтобы заменить, "
                    "запустите histbatch с --force)";
    } else {
      out.problem.clear();
      claimed_[out.relative] = source;
    }
  }
}

bool OutputPlacer::Move(std::vector<StagedOutput>& outputs) {
  bool all = true;
  for (StagedOutput& out : outputs) {
    if (!out.problem.empty()) {
      all = false;
      continue;
    }
    const std::string path = PathOf(out.relative);
    try {
      env_.MakeDirs(FolderPart(path));
      if (env_.FileExists(path)) {
        env_.MoveFileReplacing(out.staged, path);
      } else if (!env_.MoveFileNoReplace(out.staged, path)) {
        const int error = errno;
        throw Error("не удается переместить " + out.staged + " в " + path + ": " + ErrnoText(error));
      }
    } catch (const Error& e) {
      out.problem = e.what();
      all = false;
    }
  }
  return all;
}

}  // namespace histconv::batch
