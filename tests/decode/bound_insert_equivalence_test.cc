// The decoders bind their values instead of writing them into the statement text. These
// tests build the same histories a second time with the plain text statements (rows as
// literals, 100 per INSERT) and compare the tables cell by cell, storage class included.
#include <gtest/gtest.h>

#include <cmath>

#include "convert/log_convertor.h"
#include "db/sql_master.h"
#include "decode/history_hd.h"
#include "decode/stored_real.h"
#include "support/db_rows.h"
#include "support/file_bytes.h"
#include "support/history_bytes.h"
#include "support/history_db_test.h"
#include "support/history_fixture.h"
#include "support/test_env.h"
#include "text/date_text.h"
#include "text/number_text.h"

namespace histconv::testing {
namespace {

bool SwitchOn(const Dictionaries& d) { return d.consider && *d.consider != "0"; }

// Turns the degree text into the number to divide by: "2" gives 100, "-1" gives 0.1 and "1.5"
// gives about 31.62. Text that starts with no number makes std::stod throw.
double Divisor(const std::string& degree) { return std::pow(10.0, std::stod(degree)); }

// Runs the statements of the text form: 100 rows per INSERT inside one transaction.
// Returns the last statement.
std::string RunTextStatements(sql::Connection& c, const std::string& table,
                              const std::vector<std::string>& rows) {
  std::string statement;
  c.Exec("BEGIN");
  // Cuts the rows into groups by index: 250 rows give INSERTs of 100, 100 and 50, and the 50-row
  // statement is the one returned.
  for (size_t i = 0; i < rows.size(); i += 100) {
    std::string values;
    for (size_t j = i; j < rows.size() && j < i + 100; ++j) {
      if (j > i) values += ",";
      values += rows[j];
    }
    statement = SqlMaster::GetSqlInsert(table, values);
    c.Exec(statement);
  }
  c.Exec("COMMIT");
  return statement;
}

// Builds each params row in column order: id, quoted time, the codes, two empty texts, then the
// values. d.params is indexed by the value's position, so it needs an entry for each divided
// value.
void TextParams(sql::Connection& c, const Dictionaries& d,
                const std::vector<ParamRecord>& records) {
  const bool on = SwitchOn(d);
  // Service rows beyond six leave that many leading values undivided: 8 gives 2, 6 gives 0. The
  // comparison comes before the subtraction, as a negative difference cast to size_t would become
  // a huge count and switch off all division.
  const size_t undivided = d.service_rows > 6 ? static_cast<size_t>(d.service_rows - 6) : 0;
  std::vector<std::string> rows;
  for (const ParamRecord& r : records) {
    std::string time = "\"";
    time += NormalisedText(*FromUnixSeconds(r.stamp));
    time += '"';
    Texts texts = {IntText(r.id), time};
    for (int32_t code : r.codes) texts.push_back(IntText(code));
    texts.push_back("''");
    texts.push_back("''");
    for (size_t j = 0; j < r.values.size(); ++j) {
      // With degree "1" a raw 5 is written as 0.5; a value before the undivided limit, or any with
      // the switch off, stays an integer.
      texts.push_back(on && j >= undivided
                          ? GeneralText(r.values[j] / Divisor(d.params[j].second))
                          : IntText(r.values[j]));
    }
    rows.push_back(HistoryHD::MultiInsert(texts));
  }
  RunTextStatements(c, "params", rows);
}

std::string TextSettings(sql::Connection& c, const Dictionaries& d,
                         const std::vector<SettingRecord>& records) {
  const bool on = SwitchOn(d);
  std::vector<std::string> rows;
  for (const SettingRecord& r : records) {
    // Numbers outside 0..2000 give no row here, so the row counts only match if the import drops
    // them too.
    if (r.set_num < 0 || r.set_num > 2000) continue;
    Texts texts = {IntText(r.id), IntText(r.operator_type), IntText(r.access_value),
                   IntText(r.set_num)};
    double changed = 1;
    // The divisor for the old and new value is looked up by the id of the changed setting. Setting
    // 0 is never divided and an unknown number such as 777 finds no entry, so both leave changed
    // at 1.
    for (const auto& [id, degree] : d.settings) {
      if (on && r.set_num != 0 && id == r.set_num) changed = Divisor(degree);
    }
    for (int32_t v : {r.old_value, r.new_value}) {
      texts.push_back(changed != 1 ? GeneralText(v / changed) : IntText(v));
    }
    for (size_t k = 0; k < r.values.size(); ++k) {
      // These columns are divided by the degree at their own position k, whatever setting the
      // record changed.
      texts.push_back(on ? GeneralText(r.values[k] / Divisor(d.settings[k].second))
                         : IntText(r.values[k]));
    }
    rows.push_back(HistoryHD::MultiInsert(texts));
  }
  return RunTextStatements(c, "settings", rows);
}

// Raw values worth storing: signs, zero, the 32-bit limits, and for each power of ten a few
// quotients that one division in extended precision rounds differently from the nearest
// double (the decoders must store what SQLite's reading of the text gives).
std::vector<int32_t> AwkwardValues() {
  std::vector<int32_t> values = {0,         1,         -1,       5,       -5,      7,
                                 123,       -123,      100,      -1000,   999999,  1000000,
                                 123456789, 987654321, 2147483647, -2147483647 - 1, 2147483640,
                                 -2147483600};
  uint64_t state = 12345;
  for (int k = 1; k <= 9; ++k) {
    int found = 0;
    // At most four hits are kept per power, and the draw limit ends the search where the two ways
    // of dividing rarely or never differ.
    for (int i = 0; i < 3000000 && found < 4; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // Takes 32 bits from the upper part of the state, since the low bits of a generator modulo
      // 2^64 repeat after short periods. The cast to signed then covers negative values as well.
      auto raw = static_cast<int32_t>(static_cast<uint32_t>(state >> 29));
      double extended = StoredQuotient(raw, k, LiteralReals::kExtendedDivision);
      if (extended != StoredQuotient(raw, k, LiteralReals::kNearest)) {
        values.push_back(raw);
        ++found;
      }
    }
  }
  // Adds 200 draws without the filter, so there are 218 to 254 values in total and the rows of
  // both tests fill more than one INSERT.
  for (int i = 0; i < 200; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    values.push_back(static_cast<int32_t>(static_cast<uint32_t>(state >> 17)));
  }
  return values;
}

// Degrees 0 to 9 and 22 take the fast way; -1 and 1.5 are divided as general numbers.
const std::vector<std::string> kDegrees = {"0", "1", "2", "3", "4", "5", "6",
                                           "7", "8", "9", "22", "-1", "1.5"};

// Each test fills bound.his through the import and text.his through the literal statements, from
// the same records and dictionaries; ExpectSameTable then opens both files again and compares
// them.
class BoundInsertEquivalenceTest : public HistoryDbTest<> {
 protected:
  // Both tables, every cell as storage class and exact text.
  void ExpectSameTable(const std::string& table) {
    sql::Connection bound(dir_.File("bound.his"));
    sql::Connection text(dir_.File("text.his"));
    auto expected = TypedRows(text, "SELECT * FROM " + table + " ORDER BY rowid");
    auto actual = TypedRows(bound, "SELECT * FROM " + table + " ORDER BY rowid");
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t r = 0; r < actual.size(); ++r) {
      ASSERT_EQ(actual[r], expected[r]) << "row " << r;
    }
  }
};

TEST_F(BoundInsertEquivalenceTest, Params) {
  const std::vector<int32_t> values = AwkwardValues();
  struct Case {
    std::optional<std::string> consider;
    int service_rows;
    int variable_limit;   // 0: the build's own
  };
  // Eight service rows leave the first two values undivided, and no switch value leaves all of
  // them so. The limit of 500 is for batching: 100 rows of 21 cells hold 2100 values, more than
  // one statement may then bind.
  for (const Case& c : {Case{"1", 6, 0}, Case{"1", 8, 0}, Case{std::nullopt, 6, 0},
                        Case{"1", 6, 500}}) {
    SCOPED_TRACE(std::to_string(c.service_rows) + " " + c.consider.value_or("none") + " " +
                 std::to_string(c.variable_limit));
    Dictionaries d;
    for (size_t j = 0; j < kDegrees.size(); ++j) d.params.push_back({static_cast<int64_t>(j + 1) * 3, kDegrees[j]});
    d.consider = c.consider;
    d.service_rows = c.service_rows;
    // Every value under every degree, at staggered places; time stamps 0 and 2^31 - 1.
    std::vector<ParamRecord> records;
    for (size_t i = 0; i < values.size(); ++i) {
      ParamRecord r;
      r.id = static_cast<int32_t>(i) - 5;
      r.stamp = i % 2 ? 2147483647u : static_cast<uint32_t>(i * 7919);
      r.codes = {values[i], values[(i + 1) % values.size()], 0, -1};
      for (size_t j = 0; j < kDegrees.size(); ++j) r.values.push_back(values[(i + j) % values.size()]);
      records.push_back(r);
    }
    const std::string bound_db = dir_.File("bound.his");
    const std::string text_db = dir_.File("text.his");
    const std::string parhist = dir_.File("h.parhist");
    MakeHistoryDatabase(bound_db, d);
    MakeHistoryDatabase(text_db, d);
    WriteFileBytes(parhist, ParamBytes(records));
    {
      // The block closes both connections before ExpectSameTable opens the files again.
      sql::Connection bound(bound_db);
      // The limit belongs to this connection, so it has to be set before the import prepares its
      // statements on it.
      if (c.variable_limit) sqlite3_limit(bound.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, c.variable_limit);
      ASSERT_EQ(LogConvertor(trace_).ImportParhist(parhist, bound), 0);
      sql::Connection text(text_db);
      SqlMaster(trace_).CreateTableParams(text);
      TextParams(text, d, records);
    }
    ExpectSameTable("params");
  }
}

TEST_F(BoundInsertEquivalenceTest, Settings) {
  const std::vector<int32_t> values = AwkwardValues();
  for (const std::optional<std::string>& consider : {std::optional<std::string>("1"),
                                                     std::optional<std::string>()}) {
    SCOPED_TRACE(consider.value_or("none"));
    Dictionaries d;
    // The id equals the position, so setting 3 has degree "3" and its old and new values are
    // divided by 1000.
    for (size_t k = 0; k < kDegrees.size(); ++k) d.settings.push_back({static_cast<int64_t>(k), kDegrees[k]});
    d.consider = consider;
    // Changed settings: those with whole divisors, setting 0, an unknown one, and numbers
    // outside 0..2000 (dropped).
    const std::vector<int32_t> set_nums = {1, 2, 3, 6, 9, 0, 777, 4, -1, 2001, 5, 7, 8};
    std::vector<SettingRecord> records;
    for (size_t i = 0; i < values.size(); ++i) {
      SettingRecord r;
      r.id = static_cast<int32_t>(i);
      r.operator_type = static_cast<int16_t>(i % 3 == 0 ? -32768 : static_cast<int>(i));
      r.access_value = static_cast<int16_t>(i % 5 == 0 ? 32767 : -static_cast<int>(i));
      r.set_num = set_nums[i % set_nums.size()];
      r.old_value = values[i];
      r.new_value = values[(i + 7) % values.size()];
      for (size_t k = 0; k < kDegrees.size(); ++k) r.values.push_back(values[(i + k) % values.size()]);
      records.push_back(r);
    }
    const std::string bound_db = dir_.File("bound.his");
    const std::string text_db = dir_.File("text.his");
    const std::string sethist = dir_.File("h.sethist");
    MakeHistoryDatabase(bound_db, d);
    MakeHistoryDatabase(text_db, d);
    WriteFileBytes(sethist, SettingBytes(records));
    // The final comparison expects exactly one trace, so whatever was recorded before the import
    // has to go first.
    env_.traces.clear();
    std::string last;
    {
      sql::Connection bound(bound_db);
      ASSERT_EQ(LogConvertor(trace_).ImportSethist(sethist, bound), 0);
      sql::Connection text(text_db);
      SqlMaster(trace_).CreateTableSettings(text);
      last = TextSettings(text, d, records);
    }
    ExpectSameTable("settings");
    // The last statement is traced as its text.
    EXPECT_EQ(env_.traces, std::vector<std::string>{"settings" + last});
  }
}

// The probed reading of the linked SQLite matches its reading of literals on many
// quotients of the decoders' kind.
TEST(StoredRealTest, ProbedReadingMatchesSqlite) {
  LiteralReals mode = LiteralRealMode();
  if (mode == LiteralReals::kText) GTEST_SKIP() << "the decoders bind texts on this build";
  sql::Connection c(":memory:");
  uint64_t state = 99;
  int differences = 0;
  for (int batch = 0; batch < 100; ++batch) {
    std::vector<std::pair<int32_t, int>> quotients;
    // One SELECT with 1000 literals lets a single step read them all, and stays below SQLite's
    // default limit of 2000 result columns.
    std::string query = "SELECT ";
    for (int i = 0; i < 1000; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      auto raw = static_cast<int32_t>(static_cast<uint32_t>(state >> 29));
      int k = static_cast<int>(state >> 60) % 10;
      quotients.push_back({raw, k});
      if (i) query += ",";
      query += GeneralText(raw / ExactPow10(k));
    }
    sql::Statement st = c.Prepare(query);
    ASSERT_TRUE(st.Step());
    for (int i = 0; i < 1000; ++i) {
      double stored = StoredQuotient(quotients[i].first, quotients[i].second, mode);
      ASSERT_EQ(st.ColumnDouble(i), stored) << quotients[i].first << "/10^" << quotients[i].second;
      // Counts the cases where the stored value is not the plain quotient. The number is only
      // recorded, since it depends on the reading mode of the linked SQLite.
      if (stored != quotients[i].first / ExactPow10(quotients[i].second)) ++differences;
    }
  }
  RecordProperty("differences", differences);
}

// The index is the exponent when a double holds the power of ten exactly, else -1. 10^22 is the
// last such power because 5^22 still fits in 53 bits and 5^23 does not.
TEST(StoredRealTest, ExactPowersOfTen) {
  EXPECT_EQ(ExactPow10Index(1), 0);
  EXPECT_EQ(ExactPow10Index(100), 2);
  EXPECT_EQ(ExactPow10Index(1e22), 22);
  EXPECT_EQ(ExactPow10Index(1e23), -1);
  EXPECT_EQ(ExactPow10Index(0.1), -1);
  EXPECT_EQ(ExactPow10Index(std::pow(10.0, 1.5)), -1);
  for (int k = 0; k <= kMaxExactPow10; ++k) EXPECT_EQ(ExactPow10Index(std::pow(10.0, k)), k);
}

}  // namespace
}  // namespace histconv::testing
