// The dictionaries of a generated history: the parameters with the curves their values
// follow, the settings, and the export list (ormelia), all chosen from the options and seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "histgen/options.h"

namespace histconv::histgen {

struct Param {
  int id = 0;
  std::string name, title, units;
  int degree = 0;
  // Curve: base + amp * sin(2 pi (t / period) + phase) + drift * t / 10^5 + noise * U(-1, 1).
  double base = 0, amp = 0, period = 1440, phase = 0, drift = 0, noise = 0;
  bool constant = false;
  int64_t constant_raw = 0;
};

struct Setting {
  int id = 0;
  std::string name, title, units;
  int64_t range_min = 0, range_max = 0, def = 0;
  int degree = 0;
  int transcript = 0;    // transcript_list ID, 0 for none
  bool fixed = false;    // never changed by the settings history (the well/cluster/field numbers)
};

struct OrmeliaRow {
  std::string name;
  int dic = 0;
  int id_dictionary = 0;
};

struct Model {
  std::vector<Param> params;
  std::vector<Setting> settings;
  std::vector<OrmeliaRow> ormelia;
  std::vector<int64_t> initial_settings;   // raw value of every setting before the first change
  int32_t well = 0, cluster = 0, field = 0;
};

// 10^degree as an integer.
inline int64_t Pow10(int degree) {
  int64_t p = 1;
  for (int i = 0; i < degree; ++i) p *= 10;
  return p;
}

// A value scaled to a raw 32-bit number: rounded, clamped to the int32 range, NaN as 0.
inline int32_t ClampRaw(double v) {
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::llround(v));
}

// The dictionaries for these options (throws Error on options out of range).
Model BuildModel(const Options& o);

}  // namespace histconv::histgen
