#include "archive/real_import_work.h"

#include <optional>
#include <thread>

#include "archive/decryptor.h"
#include "archive/unpack.h"
#include "trace/tracelog.h"

namespace histconv {

RealImportWork::RealImportWork(Env& env, ArchiveBuild build, AheadUse* use)
    : env_(env),
      use_(use),
      ahead_(build == ArchiveBuild::kAhead ||
             (build == ArchiveBuild::kDefault && std::thread::hardware_concurrency() > 1)) {}

RealImportWork::~RealImportWork() {
  if (building_) Note();
}

int RealImportWork::Unpack(const std::string& sourcePath, const std::string& workspace,
                           const std::string& database) {
  failure_ = {};
  building_.reset();
  stream_.reset();
  if (ahead_ && !streaming_) building_ = std::make_unique<BuildAhead>(env_, workspace, database);
  const int result = UnpackHistoryArchive(env_, sourcePath, workspace, SpaceCheck::kKeepReserve,
                                          &failure_, building_.get());
  if (result != 0 && building_) {
    building_->Abandon();
    Note();
  }
  return result;
}

int RealImportWork::Decrypt(const std::string& xmlPath, const std::string& database) {
  if (building_) {
    failure_ = {};
    std::optional<int32_t> result =
        building_->Finish(xmlPath, database, failure_.cause, damage_);
    Note();
    if (result) return *result;
  }
  Velkor::Tracelog tracelog(env_);
  Decryptor decryptor(tracelog);
  const int result = decryptor.Decrypt(xmlPath, database, streaming_);
  failure_ = {decryptor.G_failure, {}};
  damage_ = decryptor.G_damage;
  stream_ = std::move(decryptor.G_stream);
  return result;
}

void RealImportWork::Abandon() {
  if (!building_) return;
  building_->Abandon();
  Note();
}

void RealImportWork::Note() {
  if (use_ != nullptr && building_->Started()) {
    ++use_->started;
    if (building_->Taken()) ++use_->taken;
  }
  building_.reset();
}

}  // namespace histconv
