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

// A cell given as an SQL literal, for the storage classes that binding does not give (blobs).
struct Literal {
  const char* sql;
};
using Input = std::variant<std::monostate, int64_t, double, std::string, Literal>;

// A statement whose one cell holds the input with its storage class.
class OneCell {
 public:
  explicit OneCell(const Input& input)
      : db_(":memory:"),
        row_(db_.Prepare(std::holds_alternative<Literal>(input)
                             ? std::string("SELECT ") + std::get<Literal>(input).sql
                             : std::string("SELECT ?"))) {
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
      {"integer beyond 2^53", int64_t{9007199254740993}, 9007199254740993, 9007199254740993,
       kNone, 9007199254740992.0},
      {"integral real", 2.0, 2, 2, 2, 2.0},
      {"half", 2.5, kNone, 2, 2, 2.5},
      {"negative half", -2.5, kNone, -2, -2, -2.5},
      {"odd half", 3.5, kNone, 4, 4, 3.5},
      {"fraction", 7.4, kNone, 7, 7, 7.4},
      {"real 1E+16", 1e16, 10000000000000000, 10000000000000000, kNone, 1e16},
      {"integral real beyond 9.2E+18", 9.21e18, 9210000000000000000, kNone, kNone, 9.21e18},
      {"real beyond 64 bits", 1e19, kNone, kNone, kNone, 1e19},
      {"integer text", std::string("-7"), -7, -7, -7, -7.0},
      {"integer text with blanks", std::string(" \t12 \t"), 12, 12, 12, 12.0},
      {"blank before", std::string(" 12"), 12, 12, 12, 12.0},
      {"blank after", std::string("12 "), 12, 12, 12, 12.0},
      {"integer text with plus", std::string("+7"), kNone, kNone, 7, 7.0},
      {"decimal text", std::string("2.5"), kNone, kNone, 2, 2.5},
      {"decimal text with blanks", std::string(" 12.5 "), kNone, kNone, 12, 12.5},
      {"decimal text with plus", std::string(" +3.5"), kNone, kNone, 4, 3.5},
      {"two signs", std::string("+-3.5"), kNone, kNone, kNone, kNone},
      {"leading point", std::string(".5"), kNone, kNone, 0, 0.5},
      {"trailing point", std::string("5."), kNone, kNone, 5, 5.0},
      {"exponent text", std::string("1e3"), kNone, kNone, 1000, 1000.0},
      {"integer text beyond 64 bits", std::string("99999999999999999999"), kNone, kNone, kNone,
       1e20},
      {"text beyond the double range", std::string("1e400"), kNone, kNone, kNone, kNone},
      {"infinity text", std::string("inf"), kNone, kNone, kNone, kNone},
      {"negative infinity text", std::string("-Infinity"), kNone, kNone, kNone, kNone},
      {"nan text", std::string("nan"), kNone, kNone, kNone, kNone},
      {"hexadecimal text", std::string("0x10"), kNone, kNone, kNone, kNone},
      {"decimal comma", std::string("1,5"), kNone, kNone, kNone, kNone},
      {"text with a tail", std::string("12abc"), kNone, kNone, kNone, kNone},
      {"blank inside", std::string("1 2"), kNone, kNone, kNone, kNone},
      {"word", std::string("n/a"), kNone, kNone, kNone, kNone},
      {"blanks only", std::string(" \t "), kNone, kNone, kNone, kNone},
      {"empty text", std::string(), kNone, kNone, kNone, kNone},
      {"NULL", std::monostate{}, kNone, kNone, kNone, kNone},
      {"blob of digits", Literal{"x'3132'"}, kNone, kNone, kNone, kNone},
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

// The number of a text cell is what a REAL column makes of that text: a history built from
// texts holds as numbers exactly the texts that CellNumber reads as numbers, so the export
// and the viewer read the same value whether SQLite converted a text or a column kept it.
TEST(CellValues, TextIsANumberExactlyWhenARealColumnStoresItAsOne) {
  sql::Connection db(":memory:");
  db.Exec("CREATE TABLE t(v REAL)");
  for (const char* text : {"12", " 12", "12 ", " \t-7\t", "+7", " +3.5", "+-3.5", ".5", "5.",
                           "1e3", "-2.5E-3", "99999999999999999999", "1e400", "inf", "nan",
                           "0x10", "1,5", "12abc", "1 2", "n/a", "", " "}) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    db.Exec("DELETE FROM t");
    sql::Statement insert = db.Prepare("INSERT INTO t VALUES (?)");
    insert.BindText(1, text);
    insert.Run();
    sql::Statement stored = db.Prepare("SELECT v FROM t");
    ASSERT_TRUE(stored.Step());
    const bool real = stored.ColumnType(0) == SQLITE_FLOAT;
    // A REAL column takes a text beyond the double range as an infinity: no measurement.
    const bool number = real && std::isfinite(stored.ColumnDouble(0));
    const std::optional<double> read = CellNumber(OneCell(std::string(text)).row(), 0);
    EXPECT_EQ(read.has_value(), number);
    if (read && number) {
      EXPECT_EQ(*read, stored.ColumnDouble(0));
    }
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
