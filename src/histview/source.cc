#include "histview/source.h"

#include "archive/decryptor.h"
#include "archive/ormelia_check.h"
#include "archive/unpack.h"
#include "archive/workspace.h"
#include "common/error.h"
#include "convert/log_convertor.h"
#include "db/sqlite.h"
#include "text/path_text.h"
#include "trace/tracelog.h"

namespace histconv::view {

Source::Source(Env& env, std::string path) : env_(env), path_(std::move(path)) {
  const std::string name = FileNamePart(path_);
  const size_t dot = name.rfind('.');
  extension_ = dot == std::string::npos ? "" : name.substr(dot);
  if (extension_ != ".his" && extension_ != ".htr") {
    throw Error("не поддерживается расширение «" + extension_ + "»: нужен файл .his или .htr");
  }
  if (!env_.FileExists(path_)) throw Error("не найден файл " + path_);
  if (extension_ == ".his") {
    dbPath_ = path_;
    const std::optional<std::string> temp = env_.TempDir();
    scratch_ = env_.MakeUniqueDir(temp ? *temp : FolderPart(path_) + "/", "histview_");
    return;
  }
  // The archive road of the converter, up to the built database.
  workspace_ = createTempFolderForImport(env_, tempPathForImport(env_, path_));
  try {
    if (UnpackHistoryArchive(env_, path_, workspace_) != 0) {
      throw Error("ошибка распаковки файла .htr " + path_);
    }
    std::optional<std::string> xml = getRealImportXmlFileName(env_, workspace_);
    if (!xml) throw Error("в архиве нет словаря (файла .xml)");
    if (OrmeliaBlockVerificy(env_, *xml) != 0) throw Error("несовместимая версия htr-файла");
    Velkor::Tracelog tracelog(env_);
    if (Decryptor(tracelog).Decrypt(*xml) != 0) throw Error("не удалось построить базу данных истории");
    dbPath_ = ChangeExtension(*xml, ".his");
    // An error history in the archive is merged into the workspace's database.
    const std::string erhist = ChangeExtension(*xml, ".erhist");
    if (env_.FileExists(erhist)) {
      sql::Connection connection(dbPath_, sql::Connection::Mode::kReadWrite);
      LogConvertor(tracelog).ImportErhist(erhist, connection);
    }
    scratch_ = workspace_ + "histview/";
    env_.MakeDirs(scratch_);
  } catch (...) {
    deleteTempFileForImport(env_, workspace_);
    throw;
  }
}

Source::~Source() {
  try {
    if (!workspace_.empty()) {
      deleteTempFileForImport(env_, workspace_);
    } else if (!scratch_.empty()) {
      env_.RemoveTree(scratch_);
    }
  } catch (...) {
  }
}

}  // namespace histconv::view
