#include "archive/history_keep.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "text/path_text.h"

namespace histconv {

int32_t G_saveHisFlag = 0;

namespace {

bool CopyContent(std::FILE* in, std::FILE* out) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n > 0 && std::fwrite(buffer.data(), 1, n, out) != n) return false;
    if (n < buffer.size()) return !std::ferror(in);
  }
}

}  // namespace

bool KeepHistoryDatabase(Env& env, const std::string& dbPath, const std::string& sourcePath) {
  const std::string target = ChangeExtension(sourcePath, ".his");
  const std::string notKept = "Файл базы данных не сохранен: ";
  StdioFile in = env.OpenFileForRead(dbPath);
  if (!in) {
    env.WriteErrorLine(notKept + "не удается прочитать файл " + dbPath);
    return false;
  }
  // Created new or not at all, so nothing of the user's is ever replaced.
  StdioFile out = env.CreateNewFile(target);
  if (!out) {
    env.WriteErrorLine(notKept + (errno == EEXIST ? "файл уже существует " : "не удается записать файл ") +
                       target);
    return false;
  }
  bool ok = CopyContent(in.get(), out.get());
  ok = std::fclose(out.release()) == 0 && ok;
  if (!ok) {
    env.RemoveFile(target);
    env.WriteErrorLine(notKept + "не удается записать файл " + target);
    return false;
  }
  return true;
}

}  // namespace histconv
