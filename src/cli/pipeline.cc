#include "cli/pipeline.h"

namespace histconv {

int RunMain(int, char**) { return -13; }

}  // namespace histconv
