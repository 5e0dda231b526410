#include "cli/real_stages.h"

#include <thread>

#include "archive/build_ahead.h"
#include "archive/decryptor.h"
#include "archive/unpack.h"
#include "common/error.h"
#include "export/xml_maker.h"
#include "trace/tracelog.h"

namespace histconv {

namespace {

class RealStages : public Stages {
 public:
  RealStages(Env& env, ArchiveBuild build, AheadUse* use)
      : env_(env),
        use_(use),
        ahead_(build == ArchiveBuild::kAhead ||
               (build == ArchiveBuild::kDefault && std::thread::hardware_concurrency() > 1)) {}
  ~RealStages() override {
    if (building_) Note();
  }

  int Unpack(const std::string& sourcePath, const std::string& workspace) override {
    failure_.clear();
    building_.reset();
    if (ahead_) building_ = std::make_unique<BuildAhead>(env_, workspace);
    const int result =
        UnpackHistoryArchive(env_, sourcePath, workspace, SpaceCheck::kKeepReserve, &failure_,
                             building_.get());
    if (result != 0 && building_) {
      building_->Abandon();
      Note();
    }
    return result;
  }

  int Decrypt(const std::string& xmlPath) override {
    if (building_) {
      std::optional<int32_t> result = building_->Finish(xmlPath, failure_, damage_);
      Note();
      if (result) return *result;
    }
    Velkor::Tracelog tracelog(env_);
    Decryptor decryptor(tracelog);
    const int result = decryptor.Decrypt(xmlPath);
    failure_ = decryptor.G_failure;
    damage_ = decryptor.G_damage;
    return result;
  }

  std::string FailureReason() override { return failure_; }
  std::vector<HistoryDamage> DamagedHistories() override { return damage_; }

  // The export context: the XmlMaker made by Export serves the report members below.
  ExportResult Export(const std::string& srcFile, const std::string& dbPath,
                      const std::optional<std::string>& beginTime,
                      const std::optional<std::string>& endTime,
                      const std::optional<std::string>& xmlPath, const std::string& extension,
                      int32_t cast) override {
    auto maker = std::make_unique<XmlMaker>(env_, srcFile, dbPath, beginTime, endTime, xmlPath,
                                            extension, cast);
    // Kept only once Run has returned: the report members never serve an export that threw.
    maker->Run();
    maker_ = std::move(maker);
    return ExportResult{maker_->G_errorCode, maker_->G_aryWithSettings};
  }
  std::string MakeReportPath(const std::string& sourcePath, const std::vector<int32_t>&) override {
    return Maker().MakeReportPath(sourcePath);
  }
  void Report(const std::string& dbPath, const std::vector<int32_t>& snapshot,
              const std::string& reportPath) override {
    Maker().MakeReport(dbPath, snapshot, reportPath);
  }

 private:
  // Notes what became of the building ahead, and ends it.
  void Note() {
    if (use_ != nullptr && building_->Started()) {
      ++use_->started;
      if (building_->Taken()) ++use_->taken;
    }
    building_.reset();
  }

  XmlMaker& Maker() {
    if (!maker_) throw Error("no export has run");
    return *maker_;
  }

  Env& env_;
  AheadUse* use_;
  const bool ahead_;
  std::unique_ptr<BuildAhead> building_;
  std::unique_ptr<XmlMaker> maker_;
  std::string failure_;
  std::vector<HistoryDamage> damage_;
};

}  // namespace

std::unique_ptr<Stages> MakeRealStages(Env& env, ArchiveBuild build, AheadUse* use) {
  return std::make_unique<RealStages>(env, build, use);
}

}  // namespace histconv
