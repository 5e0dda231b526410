// Uses only its own room and a library header: passes the include check.
#pragma once

#include <string>

#include "text/good.h"
