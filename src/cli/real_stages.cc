#include "cli/real_stages.h"

#include "cli/decryptor.h"
#include "cli/unpack.h"
#include "common/error.h"
#include "export/xml_maker.h"
#include "trace/tracelog.h"

namespace histconv {

namespace {

class RealStages : public Stages {
 public:
  explicit RealStages(Env& env) : env_(env) {}

  int Unpack(const std::string& sourcePath, const std::string& workspace) override {
    failure_.clear();
    return UnpackHistoryArchive(sourcePath, workspace, &env_, &failure_);
  }

  int Decrypt(const std::string& xmlPath) override {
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
    maker_ = std::make_unique<XmlMaker>(env_, srcFile, dbPath, beginTime, endTime, xmlPath,
                                        extension, cast);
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
  XmlMaker& Maker() {
    if (!maker_) throw Error("no export has run");
    return *maker_;
  }

  Env& env_;
  std::unique_ptr<XmlMaker> maker_;
  std::string failure_;
  std::vector<HistoryDamage> damage_;
};

}  // namespace

std::unique_ptr<Stages> MakeRealStages(Env& env) { return std::make_unique<RealStages>(env); }

}  // namespace histconv
