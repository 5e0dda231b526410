#include "histview/source.h"

#include "archive/workspace.h"
#include "common/error.h"
#include "text/path_text.h"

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
  // The converter's import, up to the built database; the workspace goes with the viewer,
  // and at once when the import fails.
  archive_ = std::make_unique<ArchiveImport>(env_, path_, tempPathForImport(env_, path_),
                                             WorkspaceAtEnd::kRemoved);
  const ImportEnd end = archive_->Run();
  // What the import told of its failure, after the viewer's own words.
  const std::string reason = archive_->Work().FailureReason();
  const std::string cause = reason.empty() ? "" : ": " + reason;
  switch (end) {
    case ImportEnd::kBuilt:
      break;
    case ImportEnd::kNotUnpacked:
      throw Error("ошибка распаковки файла .htr " + path_ + cause);
    case ImportEnd::kNoDictionary:
      throw Error("в архиве нет словаря (файла .xml)");
    case ImportEnd::kNotOrmelia:
      throw Error("несовместимая версия htr-файла");
    case ImportEnd::kNotBuilt:
      throw Error("не удалось построить базу данных истории" + cause);
  }
  archive_->MergeErrorHistory();
  dbPath_ = archive_->Database();
  scratch_ = archive_->Workspace() + "histview/";
  env_.MakeDirs(scratch_);
}

Source::~Source() {
  // An archive's workspace, the scratch folder in it included, goes with archive_.
  if (archive_ || scratch_.empty()) return;
  try {
    env_.RemoveTree(scratch_);
  } catch (...) {
  }
}

}  // namespace histconv::view
