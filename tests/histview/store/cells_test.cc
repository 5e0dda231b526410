#include "histview/store/cells.h"

#include <gtest/gtest.h>

#include <cmath>

#include "db/sqlite.h"
#include "histview/model/json_number.h"

namespace histconv::view {
namespace {

TEST(ViewerCells, TimesOfDTimeCells) {
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;   // since 1970-01-01 00:00:00
  };
  const int64_t day = 17099 * 86400;   // 2016.10.25
  for (const Case& c : {Case{"2016.10.25 00:00:00", day}, Case{"2016.10.25 12:34:56", day + 45296},
                        Case{"1970.01.01 00:00:00", 0}, Case{"1969.12.31 23:59:59", -1},
                        Case{"2016.02.29 00:00:00", 16860 * 86400},
                        // Not the stored form: through the general reader.
                        Case{"2016.10.25 12:34", day + 45240}, Case{"25.10.2016", day},
                        // The stored form with a value out of range is no time at all.
                        Case{"2015.02.29 00:00:00", std::nullopt},
                        Case{"2016.10.25 24:00:00", std::nullopt},
                        Case{"2016.13.25 00:00:00", std::nullopt},
                        Case{"2016.10.25 00:60:00", std::nullopt},
                        Case{"2016.1x.25 00:00:00", std::nullopt}, Case{"broken", std::nullopt},
                        Case{"", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CellTime(c.text), c.seconds);
  }
  EXPECT_EQ(TimeText(day + 45296), "2016.10.25 12:34:56");
  EXPECT_EQ(TimeText(-1), "1969.12.31 23:59:59");
  EXPECT_EQ(TimeText(-UnixEpochSinceYear1() - 1), "") << "before the calendar";
}

// Which cells are numbers is the converter's rule (tests/db/cell_values_test.cc): here, that
// the viewer shows no number as NaN (null on the page), and which numbers are integers.
TEST(ViewerCells, NumbersAndIntegersOfCellsOfEveryType) {
  struct Case {
    const char* sql;
    double number;                    // NaN: none
    std::optional<int64_t> integer;
  };
  const double none = kNaN;
  for (const Case& c : {Case{"42", 42, 42}, Case{"-7", -7, -7}, Case{"2.5", 2.5, std::nullopt},
                        Case{"3.0", 3, 3}, Case{"'12.5'", 12.5, std::nullopt}, Case{"'12'", 12, 12},
                        Case{"'1e3'", 1000, 1000}, Case{"' 12'", 12, 12}, Case{"'12 '", 12, 12},
                        Case{"'n/a'", none, std::nullopt}, Case{"'inf'", none, std::nullopt},
                        Case{"'1e400'", none, std::nullopt}, Case{"''", none, std::nullopt},
                        Case{"NULL", none, std::nullopt}, Case{"x'3132'", none, std::nullopt},
                        Case{"1e16", 1e16, std::nullopt},
                        Case{"9007199254740993", 9007199254740992.0, 9007199254740993}}) {
    SCOPED_TRACE(c.sql);
    sql::Connection db(":memory:");
    sql::Statement s = db.Prepare(std::string("SELECT ") + c.sql + ";");
    ASSERT_TRUE(s.Step());
    const double v = CellNumber(s, 0);
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(v)) << v;
      EXPECT_TRUE(NumberOrNull(v).is_null());
    } else {
      EXPECT_EQ(v, c.number);
      EXPECT_EQ(NumberOrNull(v), c.number);
    }
    EXPECT_EQ(CellInteger(s, 0), c.integer);
  }
}

}  // namespace
}  // namespace histconv::view
