#include "db/cell_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "db/sqlite.h"

namespace histconv {
namespace {

using Input = std::variant<std::monostate, int64_t, double, std::string>;

// A statement whose one cell holds the input with its storage class.
class OneCell {
 public:
  explicit OneCell(const Input& input) : db_(":memory:"), row_(db_.Prepare("SELECT ?")) {
    if (const auto* i = std::get_if<int64_t>(&input)) row_.BindInt64(1, *i);
    if (const auto* d = std::get_if<double>(&input)) row_.BindDouble(1, *d);
    if (const auto* s = std::get_if<std::string>(&input)) row_.BindText(1, *s);
    if (std::holds_alternative<std::monostate>(input)) row_.BindNull(1);
    EXPECT_TRUE(row_.Step());
  }
  const sql::Statement& row() const { return row_; }

 private:
  sql::Connection db_;
  sql::Statement row_;
};

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr std::nullopt_t kNone = std::nullopt;

TEST(CellValues, EachReadTakesWhatItShould) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Input input;
    std::optional<int64_t> exact;            // CellExactInteger
    std::optional<int64_t> rounding_reals;   // CellIntegerRoundingReals
    std::optional<int64_t> rounded;          // CellRoundedInteger, 32-bit range
    std::optional<double> number;            // CellNumber
  };
  const Case cases[] = {
      {"integer", int64_t{5}, 5, 5, 5, 5.0},
      {"negative integer", int64_t{-12}, -12, -12, -12, -12.0},
      {"integer beyond 32 bits", int64_t{3000000000}, 3000000000, 3000000000, kNone, 3e9},
      {"largest integer", std::numeric_limits<int64_t>::max(),
       std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), kNone,
       9223372036854775807.0},
      {"integral real", 2.0, 2, 2, 2, 2.0},
      {"half", 2.5, kNone, 2, 2, 2.5},
      {"negative half", -2.5, kNone, -2, -2, -2.5},
      {"odd half", 3.5, kNone, 4, 4, 3.5},
      {"fraction", 7.4, kNone, 7, 7, 7.4},
      {"integral real beyond 9.2E+18", 9.21e18, 9210000000000000000, kNone, kNone, 9.21e18},
      {"real beyond 64 bits", 1e19, kNone, kNone, kNone, 1e19},
      {"integer text", std::string("-7"), -7, -7, -7, -7.0},
      {"integer text with blanks", std::string(" \t12 \t"), 12, 12, 12, 12.0},
      {"integer text with plus", std::string("+7"), kNone, kNone, 7, kNone},
      {"decimal text", std::string("2.5"), kNone, kNone, 2, 2.5},
      {"decimal text with plus", std::string(" +3.5"), kNone, kNone, 4, kNone},
      {"exponent text", std::string("1e3"), kNone, kNone, 1000, 1000.0},
      {"integer text beyond 64 bits", std::string("99999999999999999999"), kNone, kNone, kNone,
       1e20},
      {"infinity text", std::string("inf"), kNone, kNone, kNone, inf},
      {"text with a tail", std::string("12abc"), kNone, kNone, kNone, kNone},
      {"blank inside", std::string("1 2"), kNone, kNone, kNone, kNone},
      {"word", std::string("abc"), kNone, kNone, kNone, kNone},
      {"blanks only", std::string(" \t "), kNone, kNone, kNone, kNone},
      {"empty text", std::string(), kNone, kNone, kNone, kNone},
      {"NULL", std::monostate{}, kNone, kNone, kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneCell cell(c.input);
    EXPECT_EQ(CellExactInteger(cell.row(), 0), c.exact);
    EXPECT_EQ(CellIntegerRoundingReals(cell.row(), 0), c.rounding_reals);
    EXPECT_EQ(CellRoundedInteger(cell.row(), 0, kInt32Min, kInt32Max), c.rounded);
    EXPECT_EQ(CellNumber(cell.row(), 0), c.number);
  }
}

TEST(CellValues, RoundedIntegerRangeHoldsForEveryStorageClass) {
  for (const Input& input : {Input(int64_t{11}), Input(10.6), Input(11.2),
                             Input(std::string("11")), Input(std::string("10.7"))}) {
    OneCell cell(input);
    EXPECT_EQ(CellRoundedInteger(cell.row(), 0, -11, 11), 11);
    EXPECT_EQ(CellRoundedInteger(cell.row(), 0, 0, 10), kNone);
    EXPECT_EQ(CellRoundedInteger(cell.row(), 0, 12, 20), kNone);
  }
  // The whole 64-bit range, and no further.
  const int64_t lo = std::numeric_limits<int64_t>::min();
  const int64_t hi = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(CellRoundedInteger(OneCell(Input(-9223372036854775808.0)).row(), 0, lo, hi), lo);
  EXPECT_EQ(CellRoundedInteger(OneCell(Input(9223372036854775808.0)).row(), 0, lo, hi), kNone);
  EXPECT_EQ(CellRoundedInteger(OneCell(Input(std::string("9223372036854775807"))).row(), 0,
                               lo, hi),
            hi);
}

}  // namespace
}  // namespace histconv
