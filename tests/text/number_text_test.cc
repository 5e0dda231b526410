/*
 * Checks number formatting against the C library and number parsing against tables of accepted and
 * refused texts. GeneralText and AppendGeneralText must both give exactly what printf's %.15G
 * gives, first on chosen values, then on random ones from a fixed seed, so a failure repeats on
 * the next run. The parsers must use up the whole text or return nothing.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

namespace histconv {
namespace {

// The reference result. The longest %.15G text, such as -1.23456789012346E+308, has 22 characters,
// so the buffer is ample.
std::string Printf15G(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  return buf;
}

TEST(GeneralText, DocumentedCases) {
  struct Case { double value; const char* text; };
  // With 15 significant digits, exponent form starts below 0.0001 and at 1E+15, so 0.0001 and 1e14
  // stay plain while 0.00005 and 1.5e15 do not. Rounding to 15 digits also turns
  // 0.30000000000000004 into 0.3.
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
    // An int32 divided by a power of ten from 1 to 1e14, the kind of value a scaled integer
    // reading gives.
    double v = static_cast<double>(raw(rng)) / std::pow(10.0, i % 15);
    // ASSERT stops at the first mismatch instead of reporting up to 200000 of them.
    ASSERT_EQ(GeneralText(v), Printf15G(v)) << v;
    double bits;
    uint64_t u = rng();
    // Copying the bits reaches every exponent, including subnormal numbers; infinities and NaN are
    // left out below.
    std::memcpy(&bits, &u, sizeof bits);
    if (std::isfinite(bits)) {
      ASSERT_EQ(GeneralText(bits), Printf15G(bits));
    }
  }
}

std::string Appended(double v) {
  std::string out;
  AppendGeneralText(out, v);
  return out;
}

TEST(AppendGeneralText, MatchesPrintfOnShortDecimalsAndRandomBits) {
  // These sit on the edges of the format: negative zero must print as -0, 0.00009999 falls just
  // below the plain range, and 4503599627370497 has 16 digits and must round to
  // 4.5035996273705E+15.
  for (double v : {0.0, -0.0, 5.0, 12.5, -0.25, 0.0001, 0.00009999, 0.00005, 1e-6, 999999999999999.0,
                   1e15, 123456789012345.6, 0.1 + 0.2, 1.0 / 3, 2.5e-300, -1234.5678,
                   0.000123, 100.0, 1e14, 0.005, 4503599627370497.0}) {
    EXPECT_EQ(Appended(v), Printf15G(v)) << v;
  }
  // Decimals of up to nine places of every size (the short cut and beyond), and random bits.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 300000; ++i) {
    const int places = static_cast<int>(rng() % 10);
    // The random shift of 0 to 49 bits spreads the sizes: without it nearly all values would have
    // 15 or 16 digits, while a shift of 49 leaves at most 17.
    const int64_t digits = static_cast<int64_t>(rng() % 10000000000000000ULL) >>
                           static_cast<int>(rng() % 50);
    double v = static_cast<double>(digits) / std::pow(10.0, places);
    if (rng() % 2) v = -v;
    ASSERT_EQ(Appended(v), Printf15G(v)) << digits << "e-" << places;
    uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) {
      ASSERT_EQ(Appended(any), Printf15G(any));
    }
  }
}

TEST(AppendGeneralText, AppendsToWhatIsThere) {
  std::string out = "x=";
  // The second call must add to the text and leave the earlier number and separator alone.
  AppendGeneralText(out, 12.5);
  out += ';';
  AppendGeneralText(out, 1e-6);
  EXPECT_EQ(out, "x=12.5;1E-06");
}

TEST(TrimBlanks, DropsSpacesAndTabsAtBothEnds) {
  EXPECT_EQ(TrimBlanks(" \t12 \t"), "12");
  EXPECT_EQ(TrimBlanks("1 2"), "1 2");
  // Only spaces and tabs count as blanks; a line break stays.
  EXPECT_EQ(TrimBlanks("\n12"), "\n12");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimBlanks(""), "");
}

TEST(ParseInteger, TakesTheWholeTextOnly) {
  const std::optional<int64_t> none;
  struct Case { const char* text; std::optional<int64_t> value; };
  // Both ends of int64_t are accepted, and one past the maximum gives no value instead of
  // wrapping. A plus sign, blanks, a fraction or an exponent are refused, while leading zeros are
  // not.
  const Case cases[] = {
      {"0", 0}, {"-12", -12}, {"007", 7}, {"-0", 0},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", none}, {"+5", none}, {" 5", none}, {"5 ", none},
      {"5.0", none}, {"1e3", none}, {"12abc", none}, {"-", none}, {"", none}};
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, TakesTheWholeTextOnly) {
  const std::optional<double> none;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { const char* text; std::optional<double> value; };
  // Infinity is accepted as a word in either case, but a number too large for a double, such as
  // 1e400, gives no value. A decimal comma and hexadecimal are refused.
  const Case cases[] = {
      {"0", 0.0}, {"-1.5", -1.5}, {"2e3", 2000.0}, {"1E-06", 1e-6}, {".5", 0.5},
      {"12", 12.0}, {"99999999999999999999", 1e20}, {"INF", inf}, {"-infinity", -inf},
      {"1e400", none}, {"+5", none}, {" 5", none}, {"5 ", none}, {"1,5", none},
      {"0x10", none}, {"abc", none}, {"-", none}, {"", none}};
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
  // NaN is unequal to itself, so it cannot go in the table. The fallback 0 makes an empty result
  // fail too.
  EXPECT_TRUE(std::isnan(ParseNumber("nan").value_or(0)));
}

TEST(RoundHalfEven, HalvesGoToEven) {
  // Rounding halves away from zero would give 3 here and -3 for -2.5.
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.4), 2);
}

TEST(RoundTripText, ReadsBackExactly) {
  for (double v : {0.1, 1.0 / 3, 1e-7, 123.0, -5.5, 1e300}) {
    // Exact equality is meant: 1.0 / 3 cut to 15 digits would read back as a different double.
    EXPECT_EQ(std::stod(RoundTripText(v)), v);
  }
  EXPECT_EQ(RoundTripText(5.0), "5");
}

}  // namespace
}  // namespace histconv
