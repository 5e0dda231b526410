// A number as the page's answers carry it.
#pragma once

#include <cmath>

#include <nlohmann/json.hpp>

namespace histconv::view {

// A number for the page, null for NaN (a cell without a number).
inline nlohmann::json NumberOrNull(double v) {
  return std::isnan(v) ? nlohmann::json(nullptr) : nlohmann::json(v);
}

}  // namespace histconv::view
