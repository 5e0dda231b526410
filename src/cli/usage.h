// The help and about texts.
#pragma once

#include "platform/env.h"

namespace histconv {

void ShowHelp(Env& env);
void ShowAbout(Env& env);

}  // namespace histconv
