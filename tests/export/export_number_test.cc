#include "export/export_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace histconv {
namespace {

std::string Printf15G(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  return buf;
}

std::string Export(double v) {
  std::string out;
  AppendExportNumber(out, v);
  return out;
}

TEST(ExportNumberTest, MatchesPrintf) {
  for (double v : {0.0, -0.0, 5.0, 12.5, -0.25, 0.0001, 0.00009999, 0.00005, 1e-6, 999999999999999.0,
                   1e15, 123456789012345.6, 0.1 + 0.2, 1.0 / 3, 2.5e-300, -1234.5678,
                   0.000123, 100.0, 1e14, 0.005, 4503599627370497.0}) {
    EXPECT_EQ(Export(v), Printf15G(v)) << v;
  }
  // Decimals of up to nine places of every size (the short cut and beyond), and random bits.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 300000; ++i) {
    const int places = static_cast<int>(rng() % 10);
    const int64_t digits = static_cast<int64_t>(rng() % 10000000000000000ULL) >>
                           static_cast<int>(rng() % 50);
    double v = static_cast<double>(digits) / std::pow(10.0, places);
    if (rng() % 2) v = -v;
    ASSERT_EQ(Export(v), Printf15G(v)) << digits << "e-" << places;
    uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) {
      ASSERT_EQ(Export(any), Printf15G(any));
    }
  }
}

}  // namespace
}  // namespace histconv
