// The stages of a real run.
#pragma once

#include <memory>

#include "cli/stages.h"
#include "platform/env.h"

namespace histconv {

// How an archive run builds its database: after the unpacking, or (kAhead) partly while it
// unpacks, on a second thread (cli/build_ahead.h). kDefault: ahead when there is more than
// one core.
enum class ArchiveBuild { kDefault, kAfterUnpacking, kAhead };

// What became of the building ahead in the runs of one Stages: how often it started and how
// often its database was taken.
struct AheadUse {
  int started = 0;
  int taken = 0;
};

std::unique_ptr<Stages> MakeRealStages(Env& env, ArchiveBuild build = ArchiveBuild::kDefault,
                                       AheadUse* use = nullptr);

}  // namespace histconv
