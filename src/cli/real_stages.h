// The stages of a real run.
#pragma once

#include <memory>

#include "cli/stages.h"
#include "platform/env.h"

namespace histconv {

std::unique_ptr<Stages> MakeRealStages(Env& env);

}  // namespace histconv
