#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>
#include <random>

namespace histconv {
namespace {

std::string Printf15G(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  return buf;
}

TEST(GeneralText, DocumentedCases) {
  struct Case { double value; const char* text; };
  const Case cases[] = {
      {5, "5"},          {12.5, "12.5"},    {1.23, "1.23"},      {-0.5, "-0.5"},
      {7, "7"},          {0.000001, "1E-06"}, {0.00005, "5E-05"}, {0.0001, "0.0001"},
      {1.5e15, "1.5E+15"}, {1e14, "100000000000000"}, {25.5, "25.5"},
      {2147483647, "2147483647"}, {-2147483648.0, "-2147483648"},
      {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"}, {123456789012345678.0, "1.23456789012346E+17"},
      {1e100, "1E+100"}, {0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(GeneralText(c.value), c.text) << c.value;
}

TEST(GeneralText, MatchesPrintfOnQuotientsAndRandomDoubles) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int32_t> raw(std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max());
  for (int i = 0; i < 200000; ++i) {
    double v = static_cast<double>(raw(rng)) / std::pow(10.0, i % 15);
    ASSERT_EQ(GeneralText(v), Printf15G(v)) << v;
    double bits;
    uint64_t u = rng();
    std::memcpy(&bits, &u, sizeof bits);
    if (std::isfinite(bits)) {
      ASSERT_EQ(GeneralText(bits), Printf15G(bits));
    }
  }
}

TEST(RoundHalfEven, HalvesGoToEven) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.4), 2);
}

TEST(RoundTripText, ReadsBackExactly) {
  for (double v : {0.1, 1.0 / 3, 1e-7, 123.0, -5.5, 1e300}) {
    EXPECT_EQ(std::stod(RoundTripText(v)), v);
  }
  EXPECT_EQ(RoundTripText(5.0), "5");
}

}  // namespace
}  // namespace histconv
