// The parameter history decoder, driven through its import.
#include <gtest/gtest.h>

#include <filesystem>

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

// count records with ids 1, 2, ... and one value per parameter.
std::vector<ParamRecord> Records(int count, int parameters) {
  // Record i carries values that can be worked out from its position: with two parameters, record
  // 3 has id 3, stamp 1477398899, codes 3, 2, 3, 4 and values 30 and 31.
  std::vector<ParamRecord> records;
  for (int i = 1; i <= count; ++i) {
    ParamRecord r;
    r.id = i;
    r.stamp = 1477398896u + static_cast<uint32_t>(i);
    r.codes = {i, 2, 3, 4};
    for (int j = 0; j < parameters; ++j) r.values.push_back(i * 10 + j);
    records.push_back(r);
  }
  return records;
}

// Pairs of parameter number and Degree, the Degree given as SQL text. The switch stays unset here,
// so values decoded with this dictionary are stored undivided.
Dictionaries TwoParameters() {
  Dictionaries d;
  d.params = {{1, "2"}, {7, "1"}};
  return d;
}

// Binds the shared fixture to the params table, a history file named h.parhist and the import
// method under test, so a test passes just a dictionary and the file's bytes.
class ParamsDecoderTest : public DecoderTest {
 protected:
  ParamsDecoderTest() : DecoderTest("params", "h.parhist", &LogConvertor::ImportParhist) {}

  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& row : Select("ID")) ids.push_back(row[0]);
    return ids;
  }
  // Counts the progress marks on the console. A line that is no mark fails the test but is still
  // counted, so the tests clear the console between cases.
  int Marks() const {
    int marks = 0;
    for (const auto& line : env_.console) {
      EXPECT_EQ(line, "* ");
      ++marks;
    }
    return marks;
  }
};

// A full batch of 100 is written when the next record arrives, and that write leaves a mark; the
// statement at the end of the file leaves none. So n records give (n - 1) / 100 marks, rounded
// down: 100 give 0, 101 give 1, 250 give 2.
TEST_F(ParamsDecoderTest, StatementsOfAHundredRowsAndTheirMarks) {
  struct Case {
    int records;
    int marks;
  };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{99, 0}, Case{100, 0}, Case{101, 1},
                 Case{200, 1}, Case{201, 2}, Case{250, 2}}) {
    SCOPED_TRACE(c.records);
    env_.console.clear();
    // The ids start at 1 in each case and ID refuses duplicates, so the row count can match only
    // if the import starts from an empty table.
    ASSERT_EQ(Import(TwoParameters(), ParamBytes(Records(c.records, 2))), 0);
    EXPECT_EQ(RowCount(), static_cast<size_t>(c.records));
    EXPECT_EQ(Marks(), c.marks);
    EXPECT_TRUE(env_.traces.empty());
    EXPECT_FALSE(left_in_transaction_);
  }
}

// Fixes the column order: ID, time, the four codes, two columns of empty text, then one column per
// parameter. The letter in front of each cell tells integer, text and real apart, so a change of
// storage type fails here too.
TEST_F(ParamsDecoderTest, RowLayout) {
  ParamRecord r;
  r.id = 42;
  r.stamp = 1477398896;   // 2016.10.25 12:34:56
  // The two ends of the 32-bit range show that the sign survives decoding. The lowest is written
  // as a subtraction because 2147483648 does not fit an int literal.
  r.codes = {-1, 0, 2147483647, -2147483647 - 1};
  r.values = {123, -5};
  ASSERT_EQ(Import(TwoParameters(), ParamBytes({r})), 0);
  EXPECT_EQ(Select("*"), (Rows{{"i:42", "t:2016.10.25 12:34:56", "i:-1", "i:0", "i:2147483647",
                                "i:-2147483648", "t:", "t:", "r:123", "r:-5"}}));
}

// With no parameters a record is six 4-byte fields, id, stamp and four codes, and the row ends
// after the two empty texts. Record 3 is stamped three seconds after 12:34:56.
TEST_F(ParamsDecoderTest, EmptyParameterDictionaryGivesTheFixedColumns) {
  ASSERT_EQ(Import(Dictionaries{}, ParamBytes(Records(3, 0))), 0);
  Rows rows = Select("*");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (Rows::value_type{"i:3", "t:2016.10.25 12:34:59", "i:3", "i:2", "i:3",
                                       "i:4", "t:", "t:"}));
}

// Covers zero, the last second of a day, the leap day of 2000 and 2147483647, the highest stamp
// with a clear top bit. One second more is refused, as BadRecordsKeepWhatWasWrittenBefore checks.
TEST_F(ParamsDecoderTest, TimeStamps) {
  struct Case {
    uint32_t stamp;
    std::string text;
  };
  for (const Case& c : {Case{0, "t:1970.01.01 00:00:00"}, Case{86399, "t:1970.01.01 23:59:59"},
                        Case{951782400, "t:2000.02.29 00:00:00"},
                        Case{2147483647, "t:2038.01.19 03:14:07"}}) {
    SCOPED_TRACE(c.stamp);
    ParamRecord r;
    r.stamp = c.stamp;
    ASSERT_EQ(Import(Dictionaries{}, ParamBytes({r})), 0);
    EXPECT_EQ(Select("DTime"), (Rows{{c.text}}));
  }
}

// With the switch on, a value is divided by 10 to the power of its Degree: 123 / 100 = 1.23, -5 /
// 10 = -0.5, 7 / 1 = 7, 1 / 1000000 = 1e-06. An absent switch and 0 both mean off; -3 counts as on
// just as 1 does.
TEST_F(ParamsDecoderTest, DegreeSwitchAndServiceCount) {
  // Degrees 2, 1, 0, 6 with raw values 123, -5, 7, 1.
  Dictionaries d;
  d.params = {{1, "2"}, {2, "1"}, {3, "0"}, {4, "6"}};
  ParamRecord r;
  // The codes repeat the first three raw values, so a divisor applied to a code by mistake would
  // show up.
  r.codes = {123, -5, 7, 100};
  r.values = {123, -5, 7, 1};
  const Rows::value_type codes = {"i:123", "i:-5", "i:7", "i:100"};
  struct Case {
    std::optional<std::string> consider;
    int service_rows;
    Rows::value_type values;
  };
  const Rows::value_type raw = {"r:123", "r:-5", "r:7", "r:1"};
  const Rows::value_type divided = {"r:1.23", "r:-0.5", "r:7", "r:1e-06"};
  for (const Case& c : {
           Case{std::nullopt, 6, raw},
           Case{"0", 6, raw},
           Case{"1", 6, divided},
           Case{"-3", 4, divided},
           // Fewer service rows than codes: the codes stay whole all the same and every
           // parameter keeps its own divisor.
           Case{"1", 0, divided},
           Case{"1", 2, divided},
           // More: the first S - 6 parameters are service values, the rest keep their own.
           Case{"1", 8, {"r:123", "r:-5", "r:7", "r:1e-06"}},
           Case{"1", 7, {"r:123", "r:-0.5", "r:7", "r:1e-06"}},
       }) {
    SCOPED_TRACE(c.consider.value_or("none") + " S=" + std::to_string(c.service_rows));
    d.consider = c.consider;
    d.service_rows = c.service_rows;
    ASSERT_EQ(Import(d, ParamBytes({r})), 0);
    EXPECT_EQ(Select("ID_Events, KOD_KSU, KOD_PUPCH, ID_Defenses"), (Rows{codes}));
    EXPECT_EQ(Select("p1, p2, p3, p4"), (Rows{c.values}));
  }
}

TEST_F(ParamsDecoderTest, QuotientsAreStoredAsTheirFifteenDigitText) {
  Dictionaries d;
  d.params = {{1, "2"}, {2, "1"}, {3, "0"}, {4, "6"}};
  d.consider = "1";
  ParamRecord r;
  r.values = {123, -5, 7, 1};
  ASSERT_EQ(Import(d, ParamBytes({r})), 0);
  sql::Connection c(db_);
  EXPECT_EQ(Scalar(c, "SELECT p1 = 1.23 AND p2 = -0.5 AND p3 = 7 AND p4 = 1E-06 "
                               "FROM params"),
            "1");
}

TEST_F(ParamsDecoderTest, FileLengthMustBeWholeRecords) {
  // Three records of 8 fields are 96 bytes; with one byte cut off, 95 is no multiple of 32. The
  // length is judged before anything is written, so even the two intact records make no rows.
  std::string bytes = ParamBytes(Records(3, 2));
  bytes.pop_back();
  EXPECT_EQ(Import(TwoParameters(), bytes), -1);
  EXPECT_EQ(env_.traces, std::vector<std::string>{
                             "..\\inc\\HistoryHD::MakeParams > Размер файла не соответсвует "
                             "разеру блока " + history_ + " "});
  EXPECT_TRUE(env_.boxes.empty());
  EXPECT_EQ(RowCount(), 0u);
  EXPECT_FALSE(left_in_transaction_);
}

// The nullopt stands for a file that is not there. Unlike a wrong length, this is reported by the
// result alone.
TEST_F(ParamsDecoderTest, MissingFileLeavesAnEmptyTable) {
  EXPECT_EQ(Import(TwoParameters(), std::nullopt), -1);
  EXPECT_EQ(RowCount(), 0u);
  EXPECT_TRUE(env_.traces.empty());
  EXPECT_TRUE(env_.console.empty());
}

// Bad input: each fails with -1 and no trace, keeps the statements executed before it,
// loses the pending rows and leaves no transaction open.
TEST_F(ParamsDecoderTest, BadRecordsKeepWhatWasWrittenBefore) {
  // The two kinds of bad record fail at different moments. A duplicate fails when its batch is
  // executed, after the mark is out, so the mark counts although the rows are lost. A bad stamp
  // fails while the record is decoded, before the batch waiting in front of it can run.
  struct Case {
    const char* name;
    int bad_record;   // 1-based
    bool duplicate;   // else a time stamp with the top bit set
    size_t rows_kept;
    int marks;
  };
  for (const Case& c : {
           Case{"duplicate in the first statement", 50, true, 0, 1},
           Case{"duplicate in the second statement", 150, true, 100, 2},
           Case{"duplicate in the last, partial statement", 250, true, 200, 2},
           Case{"top-bit stamp in the first statement", 1, false, 0, 0},
           // The first statement runs only when record 101 arrives, so it is lost too.
           Case{"top-bit stamp as record 101", 101, false, 0, 0},
           Case{"top-bit stamp as record 102", 102, false, 100, 1},
           Case{"top-bit stamp in the last statement", 250, false, 200, 2},
       }) {
    SCOPED_TRACE(c.name);
    env_.console.clear();
    std::vector<ParamRecord> records = Records(250, 2);
    if (c.duplicate) {
      // Record 7 already has this id and comes earlier in all three duplicate cases, so the clash
      // appears in the batch that holds the bad record.
      records[c.bad_record - 1].id = 7;
    } else {
      records[c.bad_record - 1].stamp = 0xFFFFFFFFu;
    }
    EXPECT_EQ(Import(TwoParameters(), ParamBytes(records)), -1);
    EXPECT_EQ(RowCount(), c.rows_kept);
    EXPECT_EQ(Marks(), c.marks);
    EXPECT_TRUE(env_.traces.empty());
    EXPECT_FALSE(left_in_transaction_);
  }
  // Another top-bit stamp.
  std::vector<ParamRecord> records = Records(1, 2);
  // The lowest stamp with the top bit set, one above the highest that TimeStamps accepts.
  records[0].stamp = 0x80000000u;
  EXPECT_EQ(Import(TwoParameters(), ParamBytes(records)), -1);
  EXPECT_EQ(RowCount(), 0u);
}

// A COMMIT that fails (here at a deferred foreign key that the rows break) leaves no
// transaction open on the caller's connection: after a bad record the result is -1, at the
// end of the file the failure is passed on.
TEST_F(ParamsDecoderTest, FailingCommitLeavesNoTransactionOpen) {
  MakeHistoryDatabase(db_, Dictionaries{});
  sql::Connection c(db_);
  // A deferred key is checked at COMMIT and not at INSERT, and owner stays empty, so the inserts
  // succeed and the COMMIT fails. SQLite leaves the transaction open after such a COMMIT, so the
  // decoder has to roll back itself. The table has eight columns to match the fixed part of a
  // params row.
  c.Exec("PRAGMA foreign_keys = ON; CREATE TABLE owner (id INTEGER PRIMARY KEY);"
         "CREATE TABLE t (ID REFERENCES owner (id) DEFERRABLE INITIALLY DEFERRED, DTime, "
         "a, b, c, d, e, f);");
  HistoryHD decoder(trace_);
  decoder.Setup(6, 4);
  std::vector<ParamRecord> records = Records(150, 0);
  // Record 150 fails while 100 rows are already inserted and uncommitted, so the attempt to keep
  // them is what meets the broken key.
  records[149].stamp = 0xFFFFFFFFu;   // after the first statement has run
  WriteFileBytes(history_, ParamBytes(records));
  EXPECT_EQ(decoder.MakeParams(history_, c, "t", {}), -1);
  // SQLite reports autocommit as on exactly when no transaction is open.
  EXPECT_TRUE(sqlite3_get_autocommit(c.handle()));

  WriteFileBytes(history_, ParamBytes(Records(3, 0)));
  // These three records are sound, so the COMMIT is the first thing to fail and there is no
  // earlier error to turn into -1.
  EXPECT_THROW(decoder.MakeParams(history_, c, "t", {}), sql::SqlError);
  EXPECT_TRUE(sqlite3_get_autocommit(c.handle()));
  EXPECT_EQ(Scalar(c, "SELECT count(*) FROM t"), "0");
}

// A Degree that cannot be read as a number ends the import with -1 before any row is written. The
// settings decoder differs: there the same mistake leaves as an exception.
TEST_F(ParamsDecoderTest, DegreeThatIsNoNumber) {
  for (const char* degree : {"'abc'", "NULL", "''"}) {
    SCOPED_TRACE(degree);
    Dictionaries d;
    d.params = {{1, "2"}, {2, degree}};
    d.consider = "1";
    EXPECT_EQ(Import(d, ParamBytes(Records(5, 2))), -1);
    EXPECT_EQ(RowCount(), 0u);
    EXPECT_TRUE(env_.traces.empty());
    EXPECT_FALSE(left_in_transaction_);
    // With the switch off the degrees are not read.
    d.consider = "0";
    EXPECT_EQ(Import(d, ParamBytes(Records(5, 2))), 0);
    EXPECT_EQ(RowCount(), 5u);
  }
}

// An unreadable switch is thrown out of the import, whereas an unreadable Degree gives -1. Callers
// have to be ready for both.
TEST_F(ParamsDecoderTest, SwitchThatIsNoNumberIsPassedOn) {
  Dictionaries d = TwoParameters();
  d.consider = "'on'";
  EXPECT_THROW(Import(d, ParamBytes(Records(2, 2))), Error);
  d.consider = "NULL";
  EXPECT_THROW(Import(d, ParamBytes(Records(2, 2))), Error);
}

// This form of MakeParams takes a database path and opens its own connection. The table has to
// exist beforehand, and its connection is closed by the inner scope before the decoder starts.
TEST_F(ParamsDecoderTest, DatabasePathForm) {
  MakeHistoryDatabase(db_, TwoParameters());
  WriteFileBytes(history_, ParamBytes(Records(3, 2)));
  {
    sql::Connection c(db_);
    SqlMaster(trace_).CreateTableParams(c);
  }
  HistoryHD decoder(trace_);
  // Six fixed fields plus two parameters, 4 bytes each: the field count must agree with the
  // dictionary.
  decoder.Setup(8, 4);
  EXPECT_EQ(decoder.MakeParams(history_, db_, "params", {}), 0);
  EXPECT_EQ(RowCount(), 3u);
  EXPECT_TRUE(env_.traces.empty());

  EXPECT_EQ(decoder.MakeParams(history_, dir_.File("no/such/folder/x.his"), "params", {}), -1);
  ASSERT_EQ(env_.traces.size(), 1u);
  // rfind with position 0 tests for a prefix; the text after it comes from the failed opening and
  // is left open.
  EXPECT_EQ(env_.traces[0].rfind("ERROR файл..\\inc\\HistoryHD::Строка 127::MakeParams() >> ", 0),
            0u)
      << env_.traces[0];
  EXPECT_EQ(env_.boxes.size(), 1u);
}

// Lengths of 2 GiB and more are taken whole: a 32-bit offset would misjudge these.
TEST_F(ParamsDecoderTest, LengthsBeyondFourGiB) {
  HistoryHD decoder(trace_);
  decoder.Setup(6, 4);   // 24-byte records
  std::string file = dir_.File("big.parhist");
  WriteFileBytes(file, "");
  struct Case {
    uint64_t length;
    bool whole;
  };
  // 24 * 178956971 = 4294967304 (2^32 + 8); 2^32 + 24 leaves 16 over.
  for (Case c : {Case{4294967304ULL, true}, Case{4294967320ULL, false},
                 Case{2147483664ULL, true}, Case{2147483648ULL, false}}) {
    SCOPED_TRACE(c.length);
    // Sets the length without writing gigabytes. Cut to 32 bits, 4294967304 would become 8 and
    // look broken, while 4294967320 would become 24 and look whole.
    std::filesystem::resize_file(file, c.length);
    EXPECT_EQ(decoder.ValidateFileParams(file), c.whole);
  }
  WriteFileBytes(file, std::string(48, '\0'));
  EXPECT_TRUE(decoder.ValidateFileParams(file));
  EXPECT_THROW(decoder.ValidateFileParams(dir_.File("none.parhist")), Error);
}

// A sparse file of more than 2 GiB of zero records: decoded like any other file, it fails
// on the repeated record number 0 when its first statement runs, at once.
TEST_F(ParamsDecoderTest, OversizedFileFailsOnItsContentOnly) {
  MakeHistoryDatabase(db_, Dictionaries{});
  WriteFileBytes(history_, "");
  // The first multiple of 24 above 2^31. The factors are 64-bit because the product does not fit a
  // signed 32-bit int.
  std::filesystem::resize_file(history_, 24ULL * 89478486ULL);   // 2147483664 bytes
  sql::Connection c(db_);
  LogConvertor convertor(trace_);
  EXPECT_EQ(convertor.ImportParhist(history_, c), -1);
  EXPECT_EQ(Scalar(c, "SELECT count(*) FROM params"), "0");
  // A zero stamp is valid, so decoding gets as far as record 101, which sets off the first
  // statement. Its mark is written although the repeated id makes it fail.
  EXPECT_EQ(Marks(), 1);
}

}  // namespace
}  // namespace histconv::testing
