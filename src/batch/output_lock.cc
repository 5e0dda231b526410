#include "batch/output_lock.h"

#include <cerrno>
#include <cstdio>

#include "batch/whole_file.h"
#include "common/error.h"
#include "platform/system_error_text.h"
#include "text/number_text.h"
#include "text/path_text.h"
#include "platform/file_removal.h"

namespace histconv::batch {

namespace {

std::optional<int64_t> OwnerOf(Env& env, const std::string& path) {
  const std::optional<std::string> text = ReadWholeFile(env, path);
  if (!text) return std::nullopt;
  return ParseInteger(TrimBlanks(text->substr(0, text->find('\n'))));
}

}  // namespace

OutputLock::OutputLock(Env& env, const std::string& batchFolder)
    : env_(env), path_(JoinPath(batchFolder, "lock")) {
  env_.MakeDirs(batchFolder);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      StdioFile file = env_.CreateNewFile(path_);
      const std::string pid = std::to_string(env_.ProcessId()) + "\n";
      std::fwrite(pid.data(), 1, pid.size(), file.get());
      return;
    } catch (const FileError& e) {
      if (!e.NameTaken()) {
        throw Error("не удается создать " + path_ + ": " + e.reason() +
                    "; папка результатов должна быть доступна для записи");
      }
    }
    const std::optional<int64_t> owner = OwnerOf(env_, path_);
    if (owner && env_.ProcessAlive(*owner)) {
      throw Error("в этой папке результатов уже идёт обработка (процесс " + std::to_string(*owner) +
                  "); дождитесь её конца или укажите другую папку --out. Если такого процесса "
                  "нет, удалите файл " + path_);
    }
    // The batch that held it has ended.
    RemoveFileQuietly(env_, path_);
  }
  throw Error("не удается занять папку результатов: файл " + path_ + " появляется снова");
}

OutputLock::~OutputLock() { RemoveFileQuietly(env_, path_); }

}  // namespace histconv::batch
