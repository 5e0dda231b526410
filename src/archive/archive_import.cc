#include "archive/archive_import.h"

#include <optional>
#include <utility>
#include <vector>

#include "archive/ormelia_check.h"
#include "archive/workspace.h"
#include "common/error.h"
#include "convert/log_convertor.h"
#include "db/sqlite.h"
#include "text/path_text.h"
#include "trace/tracelog.h"
#include "platform/file_removal.h"

namespace histconv {

ArchiveImport::ArchiveImport(Env& env, std::string source, std::string tempPath,
                             WorkspaceAtEnd atEnd, ArchiveBuild build)
    : env_(env),
      source_(std::move(source)),
      tempPath_(std::move(tempPath)),
      atEnd_(atEnd),
      ownWork_(std::make_unique<RealImportWork>(env, build)),
      work_(*ownWork_) {}

ArchiveImport::ArchiveImport(Env& env, std::string source, std::string tempPath,
                             WorkspaceAtEnd atEnd, ImportWork& work)
    : env_(env),
      source_(std::move(source)),
      tempPath_(std::move(tempPath)),
      atEnd_(atEnd),
      work_(work) {}

ArchiveImport::~ArchiveImport() {
  if (atEnd_ == WorkspaceAtEnd::kRemoved) {
    SweepQuietly();
    return;
  }
  try {
    work_.Abandon();
  } catch (...) {
  }
}

ImportEnd ArchiveImport::Run(const std::function<void(ImportStep)>& before) {
  const auto announce = [&before](ImportStep step) {
    if (before) before(step);
  };
  announce(ImportStep::kWorkspace);
  workspace_ = createTempFolderForImport(env_, tempPath_);
  announce(ImportStep::kUnpacking);
  if (work_.Unpack(source_, workspace_, database_) != 0) {
    // What was unpacked so far tells nothing the archive itself does not.
    SweepQuietly();
    return ImportEnd::kNotUnpacked;
  }
  const std::optional<std::string> xml = getRealImportXmlFileName(env_, workspace_);
  if (!xml) return ImportEnd::kNoDictionary;
  dictionary_ = *xml;
  announce(ImportStep::kChecking);
  if (OrmeliaBlockVerificy(env_, dictionary_) != 0) return ImportEnd::kNotOrmelia;
  announce(ImportStep::kBuilding);
  if (work_.Decrypt(dictionary_, Database()) != 0) return ImportEnd::kNotBuilt;
  built_ = true;
  RemoveReadHistories();
  return ImportEnd::kBuilt;
}

void ArchiveImport::RemoveReadHistories() {
  const std::vector<HistoryDamage> damage = work_.DamagedHistories();
  for (const char* extension : {".parhist", ".sethist"}) {
    const std::string history = ChangeExtension(dictionary_, extension);
    // The export still reads the parameter history; it goes with the workspace.
    if (work_.StreamedParams() != nullptr && history == work_.StreamedParams()->path) continue;
    bool damaged = false;
    for (const HistoryDamage& d : damage) {
      if (FileNamePart(d.file) == FileNamePart(history)) damaged = true;
    }
    // A refusal leaves the file to go with the workspace.
    if (!damaged) RemoveFileQuietly(env_, history);
  }
}

void ArchiveImport::MergeErrorHistory() {
  if (!built_) throw Error("база данных истории из " + source_ + " не построена");
  const std::string erhist = ChangeExtension(dictionary_, ".erhist");
  if (!env_.FileExists(erhist)) return;
  Velkor::Tracelog tracelog(env_);
  sql::Connection connection(Database(), sql::Connection::Mode::kReadWrite);
  LogConvertor(tracelog).ImportErhist(erhist, connection);
}

void ArchiveImport::Sweep() {
  // Work still writing into the workspace would race its removal.
  work_.Abandon();
  // Tried once only: once gone, the name may be given to the workspace of another run.
  if (workspace_.empty() || swept_) return;
  swept_ = true;
  deleteTempFileForImport(env_, workspace_);
}

void ArchiveImport::SweepQuietly() noexcept {
  try {
    Sweep();
  } catch (...) {
    // Left for the sweep of a later run.
  }
}

std::string ArchiveImport::Database() const {
  if (!database_.empty()) return database_;
  return dictionary_.empty() ? std::string() : ChangeExtension(dictionary_, ".his");
}

}  // namespace histconv
