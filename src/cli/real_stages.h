// The stages of a real run.
#pragma once

#include <memory>

#include "archive/real_import_work.h"
#include "cli/stages.h"
#include "platform/env.h"

namespace histconv {

// How an archive run that keeps no database (no --save_his) reads its parameter history for
// the export: kDirect straight from the history file whenever that gives the same export
// (archive/parhist_feed.h), kDatabase always from the rows of the history database.
enum class ParamsRoad { kDirect, kDatabase };

// The real stages: the archive import's real unpacking and building (built as `build` says,
// what became of the building ahead noted in `use`), the real export and report.
std::unique_ptr<Stages> MakeRealStages(Env& env, ArchiveBuild build = ArchiveBuild::kDefault,
                                       AheadUse* use = nullptr,
                                       ParamsRoad road = ParamsRoad::kDirect);

}  // namespace histconv
