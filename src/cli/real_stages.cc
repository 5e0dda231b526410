#include "cli/real_stages.h"

#include "cli/unpack.h"
#include "common/error.h"

namespace histconv {

namespace {

class RealStages : public Stages {
 public:
  explicit RealStages(Env& env) : env_(env) {}

  int Unpack(const std::string& sourcePath, const std::string& workspace) override {
    return UnpackHistoryArchive(sourcePath, workspace);
  }

  // TEMPORARY: the history database builder (Decryptor::Decrypt) is wired in here.
  int Decrypt(const std::string&) override { throw Error("not built yet"); }

  // TEMPORARY: the export context (XmlMaker) is wired in here. It keeps the XmlMaker made by
  // Export, whose MakeReportPath and MakeReport serve the two members below.
  ExportResult Export(const std::string&, const std::string&, const std::optional<std::string>&,
                      const std::optional<std::string>&, const std::optional<std::string>&,
                      const std::string&, int32_t) override {
    throw Error("not built yet");
  }
  std::string MakeReportPath(const std::string&, const std::vector<int32_t>&) override {
    throw Error("not built yet");
  }
  void Report(const std::string&, const std::vector<int32_t>&, const std::string&) override {
    throw Error("not built yet");
  }

 private:
  [[maybe_unused]] Env& env_;
};

}  // namespace

std::unique_ptr<Stages> MakeRealStages(Env& env) { return std::make_unique<RealStages>(env); }

}  // namespace histconv
