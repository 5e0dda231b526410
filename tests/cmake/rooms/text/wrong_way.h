// Reaches up into the cli room, once from the root and once by a relative path.
#pragma once

#include "text/good.h"
#include "cli/pipeline.h"
#include "../cli/pipeline.h"
