#include "export/unreadable_history.h"

#include "db/sqlite.h"

namespace histconv {

namespace {

// SQLite opens a file of no bytes as a new, empty database: what fails then is the first
// table, which says nothing of the file.
bool IsEmptyFile(Env& env, const std::string& path) {
  try {
    return env.FileExists(path) && env.FileLength(path) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

constexpr const char* kOtherSource =
    "укажите в -src базу истории .his, сохраненную станцией или histconv с --save_his, или "
    "преобразуйте исходный архив .htr";

}  // namespace

Failure UnreadableHistory(Env& env, const std::string& dbPath, const std::exception& e) {
  if (IsEmptyFile(env, dbPath)) {
    return Failure{dbPath + ": файл пуст (0 байт), базы данных в нем нет",
                   "файл, вероятно, скопирован не до конца: скопируйте его заново, или " +
                       std::string(kOtherSource)};
  }
  Failure f{dbPath + ": " + e.what(), {}};
  const auto* sqlite = dynamic_cast<const sql::SqlError*>(&e);
  const int code = sqlite != nullptr ? sqlite->code() & 0xff : SQLITE_OK;
  if (code == SQLITE_NOTADB) {
    f.advice = std::string("этот файл — не база данных SQLite: ") + kOtherSource;
  } else if (code == SQLITE_CORRUPT) {
    f.advice = "база повреждена — вероятно, файл обрезан или испорчен при копировании: "
               "скопируйте его заново или преобразуйте исходный архив .htr";
  } else if (code == SQLITE_ERROR) {
    f.advice = std::string("это база SQLite, но не история станции (или ее другая версия): ") +
               kOtherSource;
  }
  return f;
}

}  // namespace histconv
