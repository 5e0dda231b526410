// A header of the viewer's column store that reaches for the JSON and the HTTP library.
#pragma once

#include <string>

#include <nlohmann/json.hpp>
#include <httplib.h>
