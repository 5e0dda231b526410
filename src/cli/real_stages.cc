#include "cli/real_stages.h"

#include "archive/history_keep.h"
#include "cli/parhist_feed.h"
#include "common/error.h"
#include "export/xml_maker.h"

namespace histconv {

namespace {

class RealStages : public Stages {
 public:
  RealStages(Env& env, ArchiveBuild build, AheadUse* use, ParamsRoad road)
      : env_(env), road_(road), archive_(env, build, use) {}

  int Unpack(const std::string& sourcePath, const std::string& workspace,
             const std::string& database) override {
    // A kept database needs its rows.
    archive_.SetStreaming(road_ == ParamsRoad::kDirect && G_saveHisFlag == 0);
    feed_.reset();
    return archive_.Unpack(sourcePath, workspace, database);
  }
  int Decrypt(const std::string& xmlPath, const std::string& database) override {
    return archive_.Decrypt(xmlPath, database);
  }
  std::string FailureReason() override { return archive_.FailureReason(); }
  std::vector<HistoryDamage> DamagedHistories() override { return archive_.DamagedHistories(); }
  void Abandon() override { archive_.Abandon(); }
  const ParamsStream* StreamedParams() override { return archive_.StreamedParams(); }

  // The export context: the XmlMaker made by Export serves the report members below.
  ExportResult Export(const std::string& srcFile, const std::string& dbPath,
                      const std::optional<std::string>& beginTime,
                      const std::optional<std::string>& endTime,
                      const std::optional<std::string>& xmlPath, const std::string& extension,
                      int32_t cast, bool readOnly) override {
    auto maker = std::make_unique<XmlMaker>(env_, srcFile, dbPath, beginTime, endTime, xmlPath,
                                            extension, cast, DefaultRowReading(), readOnly);
    // The database built without its params rows: they are read from the history file.
    const ParamsStream* stream = archive_.StreamedParams();
    if (stream != nullptr && stream->database == dbPath) {
      if (!feed_) feed_ = std::make_unique<ParhistFeed>(env_, *stream);
      maker->UseFeed(feed_.get());
    }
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
  std::optional<ExportFacts> LastExport() override {
    if (!maker_) return std::nullopt;
    return ExportFacts{maker_->G_xmlPath, maker_->Exported(), maker_->G_aryWithSettings};
  }

 private:
  XmlMaker& Maker() {
    if (!maker_) throw Error("экспорт еще не выполнялся");
    return *maker_;
  }

  Env& env_;
  ParamsRoad road_;
  RealImportWork archive_;
  std::unique_ptr<ParhistFeed> feed_;
  std::unique_ptr<XmlMaker> maker_;
};

}  // namespace

std::unique_ptr<Stages> MakeRealStages(Env& env, ArchiveBuild build, AheadUse* use,
                                       ParamsRoad road) {
  return std::make_unique<RealStages>(env, build, use, road);
}

}  // namespace histconv
