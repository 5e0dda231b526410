// The stages of a real run.
#pragma once

#include <memory>

#include "archive/real_import_work.h"
#include "cli/stages.h"
#include "platform/env.h"

namespace histconv {

// The real stages: the archive import's real unpacking and building (built as `build` says,
// what became of the building ahead noted in `use`), the real export and report.
std::unique_ptr<Stages> MakeRealStages(Env& env, ArchiveBuild build = ArchiveBuild::kDefault,
                                       AheadUse* use = nullptr);

}  // namespace histconv
