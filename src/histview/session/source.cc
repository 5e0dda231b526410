#include "histview/session/source.h"

#include "archive/workspace.h"
#include "common/error.h"
#include "histview/session/scratch.h"
#include "text/path_text.h"
#include "platform/file_removal.h"

namespace histconv::view {

namespace {

std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

}  // namespace

void Source::CheckNamed(Env& env, const std::string& path) {
  const std::string extension = ExtensionOf(path);
  if (extension != ".his" && extension != ".htr") {
    throw Error("не поддерживается расширение «" + extension + "»: нужен файл .his или .htr");
  }
  if (!env.FileExists(path)) throw Error("не найден файл " + path);
}

Source::Source(Env& env, std::string path, Abandonment* abandonment, Preparation* preparation)
    : env_(env, abandonment), path_(std::move(path)) {
  CheckNamed(env_, path_);
  extension_ = ExtensionOf(path_);
  if (extension_ == ".his") {
    dbPath_ = path_;
    scratch_ = MakeViewerScratch(env_, path_);
    if (abandonment) abandonment->Watch(scratch_);
    return;
  }
  // The converter's import, up to the built database; the workspace goes with the viewer,
  // and at once when the import fails.
  SweepViewerScratch(env_, path_);
  archive_ = std::make_unique<ArchiveImport>(env_, path_, tempPathForImport(env_, path_),
                                             WorkspaceAtEnd::kRemoved);
  auto watch = [&](ImportStep step) {
    if (abandonment && step == ImportStep::kUnpacking) abandonment->Watch(archive_->Workspace());
    if (!preparation) return;
    if (step == ImportStep::kUnpacking) preparation->Enter(Preparation::Stage::kUnpacking);
    if (step == ImportStep::kBuilding) preparation->Enter(Preparation::Stage::kBuilding);
  };
  const ImportEnd end = archive_->Run(watch);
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
  RemoveTreeQuietly(env_, scratch_);
}

}  // namespace histconv::view
