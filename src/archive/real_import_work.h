// The real unpacking and building of an archive import.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/build_ahead.h"
#include "archive/import_work.h"
#include "common/failure.h"
#include "platform/env.h"

namespace histconv {

// How an archive import builds its database: after the unpacking, or (kAhead) partly while
// it unpacks, on a second thread (archive/build_ahead.h). kDefault: ahead when there is more
// than one core.
enum class ArchiveBuild { kDefault, kAfterUnpacking, kAhead };

// What became of the building ahead in the imports of one RealImportWork: how often it
// started and how often its database was taken.
struct AheadUse {
  int started = 0;
  int taken = 0;
};

// Unpacks with libarchive, stopping before the free space of the temporary folder runs
// short (archive/unpack.h), and builds with the Decryptor, ahead or after.
class RealImportWork : public ImportWork {
 public:
  explicit RealImportWork(Env& env, ArchiveBuild build = ArchiveBuild::kDefault,
                          AheadUse* use = nullptr);
  ~RealImportWork() override;
  RealImportWork(const RealImportWork&) = delete;
  RealImportWork& operator=(const RealImportWork&) = delete;

  int Unpack(const std::string& sourcePath, const std::string& workspace,
             const std::string& database) override;
  int Decrypt(const std::string& xmlPath, const std::string& database) override;
  std::string FailureReason() override { return failure_.cause; }
  std::string FailureAdvice() override { return failure_.advice; }
  std::vector<HistoryDamage> DamagedHistories() override { return damage_; }
  void Abandon() override;
  const ParamsStream* StreamedParams() override { return stream_ ? &*stream_ : nullptr; }

  // Whether the next import may leave the parameter history in its file for the export
  // (a run that keeps no database). Such an import builds after the unpacking: its
  // database holds so little that building it ahead gains nothing.
  void SetStreaming(bool streaming) { streaming_ = streaming; }

 private:
  // Notes what became of the building ahead, and ends it.
  void Note();

  Env& env_;
  AheadUse* use_;
  const bool ahead_;
  std::unique_ptr<BuildAhead> building_;
  Failure failure_;
  std::vector<HistoryDamage> damage_;
  bool streaming_ = false;
  std::optional<ParamsStream> stream_;
};

}  // namespace histconv
