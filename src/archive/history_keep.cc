#include "archive/history_keep.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

#include "common/failure.h"
#include "platform/file_removal.h"
#include "platform/system_error_advice.h"
#include "platform/system_error_text.h"
#include "text/path_text.h"

namespace histconv {

int32_t G_saveHisFlag = 0;

namespace {

// The file being built in, for RemoveBuilding; empty when none.
std::mutex g_buildingMutex;
std::string g_building;

void SetBuilding(const std::string& path) {
  std::lock_guard lock(g_buildingMutex);
  g_building = path;
}

constexpr const char* kNotKept = "Файл базы данных не сохранен: ";
constexpr int kNameTries = 8;

bool CopyContent(std::FILE* in, std::FILE* out) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n > 0 && std::fwrite(buffer.data(), 1, n, out) != n) return false;
    if (n < buffer.size()) return !std::ferror(in);
  }
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The lines of a keeping that failed with errno `error` at the kept name: why, and what to
// do.
void TellNotKept(Env& env, int error, const std::string& target) {
  if (error == EEXIST) {
    env.WriteErrorLine(kNotKept + std::string("файл уже существует ") + target);
    env.WriteErrorLine(std::string(kAdvicePrefix) + "чтобы сохранить базу заново, переименуйте " +
                       "или уберите " + target + " и запустите снова с --save_his");
    return;
  }
  env.WriteErrorLine(kNotKept + std::string("не удается записать файл ") + target + ": " +
                     ErrnoText(error));
  // The database goes beside the archive, into no folder of the user's choice.
  const std::string folder = FolderPart(target);
  std::string advice;
  if (error == EACCES || error == EPERM || error == EROFS) {
    advice = "в папку " + folder + " писать нельзя: скопируйте архив в папку, доступную для "
             "записи, и запустите с --save_his оттуда";
  } else {
    advice = ErrnoAdvice(error, target);
    if (advice.empty()) advice = "проверьте диск с папкой " + folder;
    advice += " и запустите снова с --save_his";
  }
  env.WriteErrorLine(std::string(kAdvicePrefix) + advice);
}

}  // namespace

HistoryKeep::HistoryKeep(Env& env, const std::string& sourcePath)
    : env_(env), target_(ChangeExtension(sourcePath, ".his")) {
  // A taken name stays taken: nothing would be kept, so nothing is built beside it.
  if (env_.FileExists(target_) || env_.DirExists(target_)) return;
  for (int i = 0; i < kNameTries; ++i) {
    std::string name;
    try {
      // A name no other run takes (created new or not at all), and none that the user
      // would take for a history database.
      name = target_ + "." + Hex(env_.RandomBytes(4)) + ".part";
    } catch (const std::exception&) {
      return;
    }
    StdioFile made;
    try {
      made = env_.CreateNewFile(name);
    } catch (const FileError& e) {
      if (e.NameTaken()) continue;
      return;
    }
    if (std::fclose(made.release()) != 0) {
      RemoveFileQuietly(env_, name);
      return;
    }
    building_ = name;
    SetBuilding(name);
    return;
  }
}

HistoryKeep::~HistoryKeep() {
  if (building_.empty() || moved_) return;
  // Under the lock, so that an interrupt meanwhile finds the file gone or still named.
  std::lock_guard lock(g_buildingMutex);
  g_building.clear();
  RemoveFileQuietly(env_, building_);
}

void HistoryKeep::RemoveBuilding(Env& env) noexcept {
  std::lock_guard lock(g_buildingMutex);
  if (g_building.empty()) return;
  RemoveFileQuietly(env, g_building);
  RemoveFileQuietly(env, g_building + "-journal");
  g_building.clear();
}

bool HistoryKeep::Keep(const std::string& db) {
  database_ = db;
  if (building_.empty() || db != building_) {
    return KeepHistoryDatabase(env_, db, target_);
  }
  try {
    env_.MoveFileNoReplace(building_, target_);
  } catch (const FileError& e) {
    TellNotKept(env_, e.code(), target_);
    return false;
  }
  moved_ = true;
  SetBuilding({});
  database_ = target_;
  return true;
}

bool KeepHistoryDatabase(Env& env, const std::string& dbPath, const std::string& sourcePath) {
  const std::string target = ChangeExtension(sourcePath, ".his");
  StdioFile in;
  try {
    in = env.OpenFileForRead(dbPath);
  } catch (const FileError& e) {
    env.WriteErrorLine(kNotKept + std::string("не удается прочитать файл ") + dbPath + ": " +
                       e.reason());
    return false;
  }
  // Created new or not at all, so nothing of the user's is ever replaced.
  StdioFile out;
  try {
    out = env.CreateNewFile(target);
  } catch (const FileError& e) {
    TellNotKept(env, e.code(), target);
    return false;
  }
  errno = 0;
  bool ok = CopyContent(in.get(), out.get());
  ok = std::fclose(out.release()) == 0 && ok;
  if (!ok) {
    const int error = errno;
    RemoveFileQuietly(env, target);
    TellNotKept(env, error, target);
    return false;
  }
  return true;
}

}  // namespace histconv
