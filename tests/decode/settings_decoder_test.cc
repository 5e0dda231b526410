// The settings history decoder, driven through its import.
#include <gtest/gtest.h>

#include "convert/log_convertor.h"
#include "decode/history_hd.h"
#include "support/db_rows.h"
#include "support/file_bytes.h"
#include "support/history_bytes.h"
#include "support/history_db_test.h"
#include "support/history_fixture.h"
#include "support/test_env.h"

namespace histconv::testing {
namespace {

// Operator type and access value are fixed at 1 and 2; tests that compare whole rows count on
// these numbers.
SettingRecord Record(int32_t id, int32_t set_num, int32_t old_value, int32_t new_value,
                     std::vector<int32_t> values) {
  SettingRecord r;
  r.id = id;
  r.operator_type = 1;
  r.access_value = 2;
  r.set_num = set_num;
  r.old_value = old_value;
  r.new_value = new_value;
  r.values = std::move(values);
  return r;
}

// Each record changes setting 3 from i to i + 1 and carries two values, one for each setting of
// TwoSettings.
std::vector<SettingRecord> Records(int count) {
  std::vector<SettingRecord> records;
  for (int i = 1; i <= count; ++i) records.push_back(Record(i, 3, i, i + 1, {i, 250}));
  return records;
}

// Settings 3 (Degree 1) and 9 (Degree 2).
Dictionaries TwoSettings(std::optional<std::string> consider = std::nullopt) {
  // The order matters: the record's values and the p columns follow it, and a test below replaces
  // the second Degree by index.
  Dictionaries d;
  d.settings = {{3, "1"}, {9, "2"}};
  d.consider = std::move(consider);
  return d;
}

// Binds the shared fixture to the settings table, a file named h.sethist and its import method.
class SettingsDecoderTest : public DecoderTest {
 protected:
  SettingsDecoderTest() : DecoderTest("settings", "h.sethist", &LogConvertor::ImportSethist) {}

  // The one error entry of a failed decoding.
  void ExpectFailureTrace(const std::string& text_part) {
    // Exactly one trace and one box are expected, so a test that decodes repeatedly has to clear
    // both lists before each run.
    ASSERT_EQ(env_.traces.size(), 1u);
    const std::string head = "ERROR файл..\\inc\\HistoryHD::Строка 485::MakeSettings() >> ";
    EXPECT_EQ(env_.traces[0].rfind(head, 0), 0u) << env_.traces[0];
    EXPECT_NE(env_.traces[0].find(text_part), std::string::npos) << env_.traces[0];
    EXPECT_EQ(env_.boxes.size(), 1u);
  }
};

// Fixes the column order: ID, operator type, access value, setting number, old value, new value,
// then one column per setting. The old and new values are stored as reals even when undivided, and
// the extreme numbers check that no sign or digit is lost.
TEST_F(SettingsDecoderTest, RowLayout) {
  SettingRecord r = Record(-7, 9, -2147483647 - 1, 2147483647, {5, -6});
  r.operator_type = -1;
  r.access_value = 32767;
  ASSERT_EQ(Import(TwoSettings(), SettingBytes({r})), 0);
  EXPECT_EQ(Select("*"), (Rows{{"i:-7", "i:-1", "i:32767", "i:9", "r:-2147483648",
                                "r:2147483647", "r:5", "r:-6"}}));
  // The one statement is the last one: it is traced, as the statement text.
  EXPECT_EQ(env_.traces, std::vector<std::string>{
                             "settingsINSERT INTO settings VALUES (-7, -1, 32767, 9, "
                             "-2147483648, 2147483647, 5, -6)"});
  EXPECT_TRUE(env_.console.empty());
}

// Zero records are a valid history. With no last statement to run there is nothing to trace
// either.
TEST_F(SettingsDecoderTest, EmptyFile) {
  EXPECT_EQ(Import(TwoSettings(), ""), 0);
  EXPECT_EQ(RowCount(), 0u);
  EXPECT_TRUE(env_.traces.empty());
  EXPECT_FALSE(left_in_transaction_);
}

// The import reports a missing file by its result alone. MakeSettings called directly on such a
// file also writes an error trace, as UnreadableFileEndsTheTransaction shows.
TEST_F(SettingsDecoderTest, MissingFile) {
  EXPECT_EQ(Import(TwoSettings(), std::nullopt), -1);
  EXPECT_EQ(RowCount(), 0u);
  EXPECT_TRUE(env_.traces.empty());
}

// A full batch waits for the next kept record before it runs. Exactly 100 records therefore leave
// one statement of 100 rows as the last, while 101 leave a single row for it.
TEST_F(SettingsDecoderTest, StatementsOfAHundredRowsOnlyTheLastTraced) {
  struct Case {
    int records;
    int last_rows;   // rows of the traced statement; 0: none
  };
  for (Case c : {Case{1, 1}, Case{100, 100}, Case{101, 1}, Case{250, 50}}) {
    SCOPED_TRACE(c.records);
    // A successful import leaves a trace too, so the previous case would otherwise be counted
    // here.
    env_.traces.clear();
    ASSERT_EQ(Import(TwoSettings(), SettingBytes(Records(c.records))), 0);
    EXPECT_EQ(RowCount(), static_cast<size_t>(c.records));
    ASSERT_EQ(env_.traces.size(), 1u);
    const std::string& trace = env_.traces[0];
    EXPECT_EQ(trace.rfind("settingsINSERT INTO settings VALUES (", 0), 0u);
    size_t rows = 1;
    // Rows are separated by "),(" and the values are plain numbers, so the separators plus one
    // give the row count.
    for (size_t at = trace.find("),("); at != std::string::npos; at = trace.find("),(", at + 1)) {
      ++rows;
    }
    EXPECT_EQ(rows, static_cast<size_t>(c.last_rows));
    EXPECT_TRUE(env_.console.empty());
  }
}

// Both limits, 0 and 2000, are kept, and a record outside them is skipped without an error. The
// ids follow the position in the file, so the gaps at 2, 4 and 6 show which records were dropped.
TEST_F(SettingsDecoderTest, OnlySettingNumbersFromZeroTo2000MakeRows) {
  std::vector<SettingRecord> records;
  for (int32_t set_num : {5, -1, 0, 2001, 2000, -2147483647 - 1, 3}) {
    records.push_back(Record(static_cast<int32_t>(records.size()) + 1, set_num, 1, 2, {0, 0}));
  }
  ASSERT_EQ(Import(TwoSettings(), SettingBytes(records)), 0);
  EXPECT_EQ(Select("ID, Id_settings_dic"),
            (Rows{{"i:1", "i:5"}, {"i:3", "i:0"}, {"i:5", "i:2000"}, {"i:7", "i:3"}}));
  // Dropped records do not count for the batches either: 100 kept records among 150
  // make one statement, which is the traced last one.
  records.clear();
  // Each third record is dropped, which leaves 100 of 150. The next loop adds 25 kept ones, so the
  // batch runs at record 151 and the traced statement holds 151 to 175.
  for (int i = 1; i <= 150; ++i) records.push_back(Record(i, i % 3 == 0 ? 2001 : 3, 0, 0, {0, 0}));
  for (int i = 151; i <= 175; ++i) records.push_back(Record(i, 3, 0, 0, {0, 0}));
  env_.traces.clear();
  ASSERT_EQ(Import(TwoSettings(), SettingBytes(records)), 0);
  EXPECT_EQ(RowCount(), 125u);
  ASSERT_EQ(env_.traces.size(), 1u);
  EXPECT_NE(env_.traces[0].find("VALUES (151, "), std::string::npos);   // kept record 101
  EXPECT_NE(env_.traces[0].find("(175, "), std::string::npos);
  EXPECT_EQ(env_.traces[0].find("(149, "), std::string::npos);   // kept record 100
}

// The old and new values are divided by the changed setting's divisor, each p value by that of its
// own column. For setting 3 this gives 250 / 10 = 25 and 300 / 10 = 30, while 123 becomes 12.3 in
// p3 and 1.23 in p9.
TEST_F(SettingsDecoderTest, Scaling) {
  struct Case {
    const char* name;
    Dictionaries dictionaries;
    SettingRecord record;
    Rows::value_type expected;   // Value_old, Value_new, p...
  };
  Dictionaries with_zero = TwoSettings("1");
  // Setting 0 goes in front, so its value is the first of the three in the record. Its Degree 3
  // applies to that column, 1 / 1000 = 0.001, but not to the old and new values.
  with_zero.settings.insert(with_zero.settings.begin(), {0, "3"});
  for (const Case& c : {
           Case{"switch off", TwoSettings(), Record(1, 3, 250, 300, {123, 123}),
                {"r:250", "r:300", "r:123", "r:123"}},
           Case{"switch 0", TwoSettings("0"), Record(1, 3, 250, 300, {123, 123}),
                {"r:250", "r:300", "r:123", "r:123"}},
           Case{"Degree 1 of the changed setting", TwoSettings("1"),
                Record(1, 3, 250, 300, {123, 123}), {"r:25", "r:30", "r:12.3", "r:1.23"}},
           Case{"Degree 2, negative", TwoSettings("1"), Record(1, 9, -5, 7, {-5, 7}),
                {"r:-0.05", "r:0.07", "r:-0.5", "r:0.07"}},
           Case{"setting 0 stays whole", with_zero, Record(1, 0, 250, 300, {1, 250, 300}),
                {"r:250", "r:300", "r:0.001", "r:25", "r:3"}},
           Case{"unknown setting stays whole", TwoSettings("1"),
                Record(1, 77, 250, 300, {250, 300}), {"r:250", "r:300", "r:25", "r:3"}},
       }) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Import(c.dictionaries, SettingBytes({c.record})), 0);
    Rows rows = Select("*");
    ASSERT_EQ(rows.size(), 1u);
    // The first four cells are never scaled and are compared separately below.
    EXPECT_EQ(Rows::value_type(rows[0].begin() + 4, rows[0].end()), c.expected);
    EXPECT_EQ(Rows::value_type(rows[0].begin(), rows[0].begin() + 4),
              (Rows::value_type{"i:1", "i:1", "i:2", "i:" + std::to_string(c.record.set_num)}));
  }
}

// The divisor of a changed setting has to be a whole number that can be held: Degree -1 gives 0.1,
// 1.5 gives about 31.6 and 10 gives 10000000000, more than 32 bits hold. The error comes when a
// record changes such a setting, not when the dictionary is read.
TEST_F(SettingsDecoderTest, ChangedSettingNeedsAWholeDivisor) {
  for (const char* degree : {"-1", "1.5", "10"}) {
    SCOPED_TRACE(degree);
    env_.traces.clear();
    env_.boxes.clear();
    Dictionaries d = TwoSettings("1");
    d.settings.push_back({11, degree});
    // Record 101 sets off the first statement, so 100 rows survive the error at record 151 and the
    // 50 pending ones are lost.
    std::vector<SettingRecord> records = Records(150);
    records.push_back(Record(151, 11, 1, 2, {0, 0, 0}));
    // The dictionary now has three settings, and a record must carry one value for each; resize
    // fills the third with 0.
    for (auto& r : records) r.values.resize(3);
    EXPECT_EQ(Import(d, SettingBytes(records)), -1);
    ExpectFailureTrace("не является целым числом");
    EXPECT_EQ(RowCount(), 100u);
    EXPECT_FALSE(left_in_transaction_);
  }
  // Such a setting is divided like any other where it is not the changed one.
  Dictionaries d = TwoSettings("1");
  d.settings.push_back({11, "-1"});
  env_.traces.clear();
  // As a plain column the divisor may be a fraction: 5 / 0.1 = 50.
  ASSERT_EQ(Import(d, SettingBytes({Record(1, 3, 0, 0, {0, 0, 5})})), 0);
  EXPECT_EQ(Select("p11"), (Rows{{"r:50"}}));
}

// This decoder does not check the length beforehand as the params decoder does; it notices the
// three stray bytes when it reaches them. With 100 complete records the first statement is still
// waiting and is lost, with 101 it has run and is kept.
TEST_F(SettingsDecoderTest, IncompleteLastRecord) {
  struct Case {
    int complete;
    size_t rows_kept;
  };
  for (Case c : {Case{1, 0}, Case{100, 0}, Case{101, 100}, Case{250, 200}}) {
    SCOPED_TRACE(c.complete);
    env_.traces.clear();
    env_.boxes.clear();
    EXPECT_EQ(Import(TwoSettings(), SettingBytes(Records(c.complete)) + "abc"), -1);
    ExpectFailureTrace("неожиданный конец файла");
    EXPECT_EQ(RowCount(), c.rows_kept);
    EXPECT_FALSE(left_in_transaction_);
  }
}

// A COMMIT that fails (here at a deferred foreign key that the rows break) leaves no
// transaction open on the caller's connection: after a bad record the result is -1, at the
// end of the file the failure is passed on.
TEST_F(SettingsDecoderTest, FailingCommitLeavesNoTransactionOpen) {
  MakeHistoryDatabase(db_, Dictionaries{});
  sql::Connection c(db_);
  // The key is checked at COMMIT and owner is empty, so the inserts pass and the COMMIT fails. The
  // six columns match the fixed part of a settings row.
  c.Exec("PRAGMA foreign_keys = ON; CREATE TABLE owner (id INTEGER PRIMARY KEY);"
         "CREATE TABLE t (ID REFERENCES owner (id) DEFERRABLE INITIALLY DEFERRED, a, b, c, d, "
         "e);");
  HistoryHD decoder(trace_);
  decoder.Setup(6, 4);
  std::vector<SettingRecord> records;
  for (int i = 1; i <= 150; ++i) records.push_back(Record(i, 3, 0, 0, {}));
  // An incomplete record after the first statement has run.
  WriteFileBytes(history_, SettingBytes(records) + "abc");
  EXPECT_EQ(decoder.MakeSettings(history_, c, "t", {}), -1);
  // The trace names the incomplete record, the first error, and the COMMIT that fails after it
  // adds no entry of its own.
  ExpectFailureTrace("неожиданный конец файла");
  EXPECT_TRUE(sqlite3_get_autocommit(c.handle()));

  // Without the stray bytes the failing COMMIT is the only error, and it leaves as an exception.
  records.resize(3);
  WriteFileBytes(history_, SettingBytes(records));
  EXPECT_THROW(decoder.MakeSettings(history_, c, "t", {}), sql::SqlError);
  EXPECT_TRUE(sqlite3_get_autocommit(c.handle()));
  EXPECT_EQ(Scalar(c, "SELECT count(*) FROM t"), "0");
}

TEST_F(SettingsDecoderTest, DuplicateRecordNumbersAreKept) {
  // ID is no key of settings.
  std::vector<SettingRecord> records = Records(3);
  records[2].id = 1;
  ASSERT_EQ(Import(TwoSettings(), SettingBytes(records)), 0);
  EXPECT_EQ(Select("ID"), (Rows{{"i:1"}, {"i:2"}, {"i:1"}}));
}

TEST_F(SettingsDecoderTest, DegreeThatIsNoNumberIsPassedOn) {
  Dictionaries d = TwoSettings("1");
  // Replaces the Degree of setting 9. The records change setting 3, so a bad Degree matters even
  // for a setting that is not the changed one.
  d.settings[1].second = "'abc'";
  EXPECT_THROW(Import(d, SettingBytes(Records(3))), Error);
  EXPECT_TRUE(env_.traces.empty());
  // With the switch off the degrees are not read.
  d.consider = "0";
  EXPECT_EQ(Import(d, SettingBytes(Records(3))), 0);
}

TEST_F(SettingsDecoderTest, DatabasePathForm) {
  MakeHistoryDatabase(db_, TwoSettings());
  WriteFileBytes(history_, SettingBytes(Records(2)));
  {
    // The inner scope closes this connection before the decoder opens its own from the path.
    sql::Connection c(db_);
    SqlMaster(trace_).CreateTableSettings(c);
  }
  HistoryHD decoder(trace_);
  decoder.Setup(8, 4);
  EXPECT_EQ(decoder.MakeSettings(history_, db_, "settings", {}), 0);
  EXPECT_EQ(RowCount(), 2u);

  // The successful run above has traced its last statement.
  env_.traces.clear();
  EXPECT_EQ(decoder.MakeSettings(history_, dir_.File("no/such/folder/x.his"), "settings", {}),
            -1);
  ASSERT_EQ(env_.traces.size(), 1u);
  const std::string head = "ERROR файл..\\inc\\HistoryHD::Строка 322::MakeSettings() >> ";
  // This has to stop the test on failure, because the next line cuts the prefix off by its length.
  ASSERT_EQ(env_.traces[0].rfind(head, 0), 0u) << env_.traces[0];
  // The console repeats the error text without the prefix and with a line break. It holds nothing
  // else, so the successful run printed nothing.
  EXPECT_EQ(env_.console, std::vector<std::string>{env_.traces[0].substr(head.size()) + "\n"});
}

// Calls the decoder directly with a file that cannot be opened: the caller's connection must come
// back with no transaction open.
TEST_F(SettingsDecoderTest, UnreadableFileEndsTheTransaction) {
  MakeHistoryDatabase(db_, TwoSettings());
  sql::Connection c(db_);
  SqlMaster(trace_).CreateTableSettings(c);
  HistoryHD decoder(trace_);
  decoder.Setup(8, 4);
  EXPECT_EQ(decoder.MakeSettings(dir_.File("none.sethist"), c, "settings", {}), -1);
  ExpectFailureTrace("не удается открыть");
  EXPECT_TRUE(sqlite3_get_autocommit(c.handle()));
}

}  // namespace
}  // namespace histconv::testing
