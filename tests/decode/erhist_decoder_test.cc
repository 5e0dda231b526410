/*
 * Decodes files of 14-byte change records into the erhistset table with HistoryHD::MakeErhistset
 * and checks the stored rows, the traced INSERT statements and the message boxes. The fixture
 * creates the table on its open connection, Decode runs on that connection, and the rows are then
 * read back from the table. Records go in by batches of 100, so a failure returns -1 and keeps the
 * batches stored before it. Tests that decode the same record numbers twice empty the table in
 * between, since a number may not repeat.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/erhist_fixture.h"
#include "decode/history_hd.h"

namespace histconv::testing {
namespace {

const std::string kWarning =
    "Вероятней всего повреждены файлы журнала истории. Необходимо обновить прошивку КСУ.\n"
    " Для открытия поврежденных файлов обратитесь к разработчикам ПО по адресу: "
    HISTCONV_SUPPORT_ADDRESS ".\n"
    "\n"
    "В данный момент доступен журнал без критической истории параметров. Для продолжения "
    "нажмите ";

class ErhistDecoderTest : public ErhistFixture {
 protected:
  void SetUp() override {
    ErhistFixture::SetUp();
    sql_.CreateTableErhistSet(*conn_);
  }
  int32_t Decode(const std::string& path) {
    HistoryHD decoder(trace_);
    decoder.Setup(4, 4);
    return decoder.MakeErhistset(path, *conn_, "erhistset", HistoryHD::Erhistset_ary());
  }
  // The INSERT statements written to the trace, in order.
  std::vector<std::string> TracedInserts() const {
    std::vector<std::string> out;
    for (const auto& t : env_.traces) {
      if (t.rfind("INSERT INTO erhistset VALUES ", 0) == 0) out.push_back(t);
    }
    return out;
  }
  static int RowsIn(const std::string& statement) {
    // Starts at 1 because n rows have n - 1 separators: "(1),(2),(3)" holds two and gives 3.
    int rows = 1;
    for (size_t at = statement.find("),("); at != std::string::npos;
         at = statement.find("),(", at + 1)) {
      ++rows;
    }
    return rows;
  }
  std::vector<Change> Many(int count) {
    std::vector<Change> changes;
    for (int i = 1; i <= count; ++i) changes.push_back({i, At(10, 0) + i, 1, i * 10});
    return changes;
  }
};

TEST_F(ErhistDecoderTest, FieldNames) {
  EXPECT_EQ(HistoryHD::Erhistset_ary(), (Texts{"ID", "Dtime", "ParNum", "NewPar"}));
}

TEST_F(ErhistDecoderTest, DecodesEveryRecord) {
  const std::string path = WriteErhist({{1, At(10, 0), 1, 5},
                                        {2, 0, 2, -7},
                                        {-3, 2147483647, -1, -2147483647 - 1}});
  EXPECT_EQ(Decode(path), 0);
  EXPECT_EQ(Rows("SELECT * FROM erhistset ORDER BY ID DESC"),
            (std::vector<Row>{{"2", "1970.01.01 00:00:00", "2", "-7"},
                              {"1", Text(10, 0), "1", "5"},
                              {"-3", "2038.01.19 03:14:07", "-1", "-2147483648"}}));
  ASSERT_EQ(TracedInserts().size(), 1u);
  EXPECT_EQ(TracedInserts()[0],
            "INSERT INTO erhistset VALUES (1, \"" + Text(10, 0) +
                "\", 1, 5),(2, \"1970.01.01 00:00:00\", 2, -7),"
                "(-3, \"2038.01.19 03:14:07\", -1, -2147483648)");
  EXPECT_TRUE(env_.boxes.empty());
  ExpectUsable();
}

TEST_F(ErhistDecoderTest, DividesByTheChangedParametersDivisorWhenTheSwitchIsOn) {
  // ParNum 0 gets a dictionary row with Degree 2 on purpose: were it used, 300 would come out as
  // 3.
  conn_->Exec("UPDATE params_dictionary SET Degree = 1 WHERE ID = 1;"
              "UPDATE params_dictionary SET Degree = 14 WHERE ID = 3;"
              "INSERT INTO params_dictionary VALUES (0, 'zero', '', '', 2);");
  const std::vector<Change> changes = {{1, At(10, 0), 1, 255},   {2, At(10, 1), 2, 7},
                                       {3, At(10, 2), 0, 300},   {4, At(10, 3), 77, 123},
                                       {5, At(10, 4), 3, 123456789}, {6, At(10, 5), 1, -5}};
  const std::string path = WriteErhist(changes);
  // With the switch off p1's Degree 1 has no effect and 255 is stored as it is.
  DegreeSwitch(0);
  ASSERT_EQ(Decode(path), 0);
  EXPECT_EQ(Rows("SELECT NewPar FROM erhistset WHERE ID = 1"), (std::vector<Row>{{"255"}}));

  conn_->Exec("DELETE FROM erhistset;");
  DegreeSwitch(1);
  ASSERT_EQ(Decode(path), 0);
  // Degree 1: 25.5; Degree 0: 7; ParNum 0 and a ParNum outside the dictionary: undivided;
  // Degree 14: the quotient in 15 significant digits.
  EXPECT_EQ(Rows("SELECT NewPar FROM erhistset ORDER BY ID"),
            (std::vector<Row>{{"25.5"}, {"7"}, {"300"}, {"123"}, {"1.23456789e-06"},
                              {"-0.5"}}));
  // 123456789 / 10^14 is written to the trace with a capital E, while the stored number reads back
  // with a small one.
  EXPECT_NE(TracedInserts().back().find("(5, \"" + Text(10, 4) + "\", 3, 1.23456789E-06)"),
            std::string::npos);
}

TEST_F(ErhistDecoderTest, BatchesOfAHundredEachTracedBeforeItRuns) {
  ASSERT_EQ(Decode(WriteErhist(Many(250))), 0);
  auto inserts = TracedInserts();
  ASSERT_EQ(inserts.size(), 3u);
  EXPECT_EQ(RowsIn(inserts[0]), 100);
  EXPECT_EQ(RowsIn(inserts[1]), 100);
  EXPECT_EQ(RowsIn(inserts[2]), 50);
  EXPECT_EQ(Rows("SELECT count(*) FROM erhistset"), (std::vector<Row>{{"250"}}));
  EXPECT_TRUE(env_.console.empty());

  // A record number repeated in the second batch: that statement is traced, then refused.
  env_.traces.clear();
  conn_->Exec("DELETE FROM erhistset;");
  auto changes = Many(150);
  // Record 150 now repeats number 120, and both lie in the second INSERT. That whole statement is
  // refused, so only the 100 rows of the first remain.
  changes[149].id = 120;
  EXPECT_EQ(Decode(WriteErhist(changes)), -1);
  EXPECT_EQ(TracedInserts().size(), 2u);
  EXPECT_EQ(Rows("SELECT count(*) FROM erhistset"), (std::vector<Row>{{"100"}}));
}

TEST_F(ErhistDecoderTest, EmptyFileDecodesToNothing) {
  EXPECT_EQ(Decode(WriteFile("empty.erhist", "")), 0);
  EXPECT_TRUE(Rows("SELECT * FROM erhistset").empty());
  EXPECT_TRUE(TracedInserts().empty());
  ExpectUsable();
}

// Bad input: every case ends the decoder's own transaction with the rows of the statements
// run so far, shows the damaged-history warning, traces no error, and leaves the caller's
// connection open and usable.
TEST_F(ErhistDecoderTest, BadInput) {
  struct Case {
    const char* name;
    std::string bytes;
    int degree_of_p1;   // with the switch on
    int committed;      // erhistset rows afterwards
  };
  const std::string full = Records(Many(150));
  const std::string top_bit_first = Records({{1, static_cast<int32_t>(0x80000000u), 1, 5}});
  std::vector<Change> late = Many(150);
  // Index 120 is record 121, so the first batch of 100 is already stored when the bad time is met;
  // -1 has the bytes FF FF FF FF.
  late[120].time = -1;
  // The expected count depends on the batch that fails: a fault among the first 100 records leaves
  // 0 rows, a later one 100. Degree 15 leaves 0 even with 150 records, since each of them changes
  // p1 and the first batch fails already.
  const Case cases[] = {
      {"one byte", "x", 0, 0},
      {"thirteen bytes", Records(Many(1)).substr(0, 13), 0, 0},
      {"fifteen bytes", Records(Many(1)) + "x", 0, 0},
      {"150 records and 7 bytes", full + full.substr(0, 7), 0, 100},
      {"time stamp with the top bit set", top_bit_first, 0, 0},
      {"time stamp FF FF FF FF in the second batch", Records(late), 0, 100},
      {"Degree 15", Records(Many(1)), 15, 0},
      {"Degree -1", Records(Many(1)), -1, 0},
      {"Degree 15 in the second batch", full, 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn_->Exec("DELETE FROM erhistset;");
    // The switch has to be on for Degree to be consulted; the cases about bytes use Degree 0,
    // which divides by 1.
    DegreeSwitch(1);
    conn_->Exec("UPDATE params_dictionary SET Degree = " + std::to_string(c.degree_of_p1) +
                " WHERE ID = 1;");
    env_.boxes.clear();
    env_.traces.clear();
    EXPECT_EQ(Decode(WriteFile("bad.erhist", c.bytes)), -1);
    ASSERT_EQ(env_.boxes.size(), 1u);
    EXPECT_EQ(env_.boxes[0], kWarning);
    EXPECT_EQ(ErrorTraces(), 0);
    EXPECT_EQ(Rows("SELECT count(*) FROM erhistset"),
              (std::vector<Row>{{std::to_string(c.committed)}}));
    ExpectUsable();
  }
  // A fractional Degree.
  conn_->Exec("UPDATE params_dictionary SET Degree = 0.5 WHERE ID = 1;");
  // The switch is still on from the last case, so the fraction is what stops the decode.
  env_.boxes.clear();
  EXPECT_EQ(Decode(WriteErhist(Many(1))), -1);
  EXPECT_EQ(env_.boxes.size(), 1u);
  // A file that is not there.
  env_.boxes.clear();
  EXPECT_EQ(Decode(dir_.File("missing.erhist")), -1);
  EXPECT_EQ(env_.boxes.size(), 1u);
  ExpectUsable();
}

TEST_F(ErhistDecoderTest, TheCallersTransactionWorkIsNotLost) {
  // Rows the caller committed before stay whatever the decoder meets.
  conn_->Exec("INSERT INTO erhistset VALUES (1000, 'kept', 1, 1);");
  // Three bytes are less than a record. Ending the decoder's transaction must not touch the row
  // above, which was committed on its own.
  EXPECT_EQ(Decode(WriteFile("bad.erhist", "abc")), -1);
  EXPECT_EQ(Rows("SELECT DTime FROM erhistset"), (std::vector<Row>{{"kept"}}));
}

TEST_F(ErhistDecoderTest, SwitchQueryFailureIsPassedOn) {
  // The switch is read from constants. Without that table the SqlError reaches the caller instead
  // of becoming -1 and a warning box.
  conn_->Exec("DROP TABLE constants;");
  EXPECT_THROW(Decode(WriteErhist(Many(1))), sql::SqlError);
  ExpectUsable();
}

TEST_F(ErhistDecoderTest, DatabasePathForm) {
  // The form that takes a path opens the database itself, so the fixture's connection is closed
  // first and opened again before Rows needs it.
  conn_.reset();
  HistoryHD decoder(trace_);
  decoder.Setup(4, 4);
  const Texts fields = HistoryHD::Erhistset_ary();
  EXPECT_EQ(decoder.MakeErhistset(WriteErhist(Many(3)), db_, "erhistset", fields), 0);
  // Fifteen bytes are one record and one byte over. The single box counted below comes from this
  // call, and the three rows stored before stay.
  EXPECT_EQ(decoder.MakeErhistset(WriteFile("bad.erhist", "0123456789abcde"), db_, "erhistset",
                                  fields),
            -1);
  EXPECT_EQ(env_.boxes.size(), 1u);
  EXPECT_EQ(ErrorTraces(), 0);
  conn_.emplace(db_);
  EXPECT_EQ(Rows("SELECT count(*) FROM erhistset"), (std::vector<Row>{{"3"}}));

  // A database that cannot be opened: reported with line 509.
  env_.boxes.clear();
  // A directory cannot be opened as a database file.
  EXPECT_EQ(decoder.MakeErhistset(WriteErhist(Many(3)), dir_.path(), "erhistset", fields), -1);
  ASSERT_EQ(ErrorTraces(), 1);
  EXPECT_NE(env_.traces.back().find("файл..\\inc\\HistoryHD::Строка 509::MakeErhistset() >> "),
            std::string::npos);
}

}  // namespace
}  // namespace histconv::testing
