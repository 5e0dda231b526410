#include "export/xml_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/db_rows.h"
#include "support/export_test.h"
#include "support/file_bytes.h"
#include "support/history_builder.h"
#include "export/object_layout.h"

namespace histconv::testing {
namespace {

const std::string kWell = "\xD1\xEA\xE2";   // "Скв" in windows-1251

const std::string kStandardDoc =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<data>\r\n"
    "  <object date=\"25.10.2016 12:00:00\" " + kWell + "=\"345\" reserve=\"1\" cluster=\"12\""
    " field=\"7\" e4=\"0\" iPump=\"380\" temp=\"12.5\" />\r\n"
    "  <object date=\"25.10.2016 12:01:00\" " + kWell + "=\"345\" reserve=\"1\" cluster=\"12\""
    " field=\"7\" e4=\"0\" iPump=\"\" temp=\"1E-06\" />\r\n"
    "  <object date=\"25.10.2016 12:02:00\" " + kWell + "=\"345\" reserve=\"1\" cluster=\"12\""
    " field=\"7\" e4=\"0\" iPump=\"5\" temp=\"-0.25\" />\r\n"
    "</data>";

const std::string kDefaultName = "2016.10.25_12-02-00_ЗАРЕЛ_7-12-345.xml";

TEST_F(ExportTest, WritesTheDocumentByteForByte) {
  MakeStandardHistory(db_).Close();
  auto maker = Export(dir_.File("out.xml"));
  ASSERT_EQ(maker->G_errorCode, 0);
  const std::string doc = ReadFileBytes(dir_.File("out.xml"));
  EXPECT_EQ(doc, kStandardDoc);
  // Every line end is CR LF; the last line has none.
  for (size_t i = 0; i < doc.size(); ++i) {
    if (doc[i] == '\n') {
      EXPECT_EQ(doc[i - 1], '\r') << "at " << i;
    }
  }
  EXPECT_EQ(doc.substr(doc.size() - 7), "</data>");
  EXPECT_EQ(maker->G_xmlPath, dir_.File("out.xml"));
  EXPECT_EQ(maker->G_aryWithSettings, (std::vector<int32_t>{345, 1, 12, 7, 17}));
  EXPECT_EQ(maker->G_aryWithSettingsNames,
            (std::vector<std::string>{"Скв", "reserve", "cluster", "field", "e4"}));
  EXPECT_EQ(maker->G_ListOfElements,
            (std::vector<std::string>{"date", "Скв", "reserve", "cluster", "field", "e4",
                                      "iPump", "temp"}));
  EXPECT_EQ(maker->G_sqlMain, "SELECT DTime ,p3,p4  FROM params");
  EXPECT_TRUE(env_.console.empty());
  std::vector<std::string> files = Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.his", "out.xml"}));   // no temporary left
}

TEST_F(ExportTest, WindowBoundsAreInclusiveAndBoundAsValues) {
  MakeStandardHistory(db_).Close();
  struct Case {
    std::optional<std::string> begin, end;
    std::vector<std::string> dates;
  } cases[] = {
      {"2016.10.25 12:01:00", "2016.10.25 12:02:00", {"25.10.2016 12:01:00", "25.10.2016 12:02:00"}},
      {std::nullopt, "2016.10.25 12:01:00", {"25.10.2016 12:00:00", "25.10.2016 12:01:00"}},
      {"2016.10.25 12:01:00", std::nullopt, {"25.10.2016 12:01:00", "25.10.2016 12:02:00"}},
      {"2016.10.25 12:01:00", "2016.10.25 12:01:00", {"25.10.2016 12:01:00"}},
      {"2016.10.25 12:02:00", "2016.10.25 12:01:00", {}},   // begin after end
      // A bound holding a quote is only a value: it compares as text.
      {"2016.10.25 12:01:00' OR '1'='1", std::nullopt, {"25.10.2016 12:02:00"}},
      {std::nullopt, "2016.10.25 12:00:00'); DROP TABLE params; --", {"25.10.2016 12:00:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begin.value_or("-") + " .. " + c.end.value_or("-"));
    auto maker = Export(dir_.File("out.xml"), c.begin, c.end);
    ASSERT_EQ(maker->G_errorCode, 0);
    const std::string doc = ReadFileBytes(dir_.File("out.xml"));
    EXPECT_EQ(Values(doc, "date"), c.dates);
    if (c.dates.empty()) {
      EXPECT_EQ(doc, kEmptyExport);
    }
    EXPECT_EQ(maker->G_sqlMain.find('\''), std::string::npos) << maker->G_sqlMain;
    // The snapshot is the last settings row whatever the window.
    EXPECT_EQ(maker->G_aryWithSettings[0], 345);
  }
  EXPECT_EQ(TableRows(db_, "params").size(), 3u);
  XmlMaker both(env_, db_, db_, "a", "b", dir_.File("o.xml"), ".his", 1);
  both.Run();
  EXPECT_EQ(both.G_sqlMain, "SELECT DTime ,p3,p4  FROM params WHERE DTime >= ? AND DTime <= ?");
}

TEST_F(ExportTest, VersionFixAppliesInsideTheVersionWindowOnly) {
  struct Case {
    int64_t version;
    bool fixed;
  } cases[] = {{150212202, true}, {150318162, true}, {150300000, true},
               {150212201, false}, {150318163, false}, {160101001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    MakeStandardHistory(db_, c.version).Close();
    auto maker = Export(dir_.File("out.xml"));
    ASSERT_EQ(maker->G_errorCode, 0);
    EXPECT_EQ(maker->GetKSUVersion(), c.version);
    const std::string doc = ReadFileBytes(dir_.File("out.xml"));
    const std::vector<std::string> fixed{"10.5", "11", "12"}, unfixed{"380", "", "5"};
    EXPECT_EQ(Values(doc, "iPump"), c.fixed ? fixed : unfixed);
    // The fix is stored in the database, the id as an integer.
    sql::Connection db(db_, sql::Connection::Mode::kReadOnly);
    auto st = db.Prepare("SELECT id_dictionary, typeof(id_dictionary) FROM ormelia WHERE Name = 'iPump';");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.CellText(0), c.fixed ? "2" : "3");
    EXPECT_EQ(st.CellText(1), "integer");
  }
}

// Read-only (the viewer's export of a .his), the fix re-points the item for this export
// only: the database stays as it was, byte for byte, and nothing is said about it.
TEST_F(ExportTest, ReadOnlyExportAppliesTheVersionFixWithoutStoringIt) {
  MakeStandardHistory(db_, 150300000).Close();
  const std::string before = ReadFileBytes(db_);
  XmlMaker maker(env_, db_, db_, std::nullopt, std::nullopt, dir_.File("out.xml"), ".his", 1,
                 RowReading::kSequential, /*readOnly=*/true);
  ASSERT_EQ(maker.Run(), 0);
  EXPECT_EQ(Values(ReadFileBytes(dir_.File("out.xml")), "iPump"),
            (std::vector<std::string>{"10.5", "11", "12"}));
  EXPECT_EQ(ReadFileBytes(db_), before);
  EXPECT_TRUE(env_.error_lines.empty());
}

TEST_F(ExportTest, VersionWithoutRowsEntryOrValueIsZero) {
  {
    HistoryBuilder h = MakeStandardHistory(db_, 150300000);
    h.Exec("DELETE FROM params;");
  }
  auto maker = Export(dir_.File("out.xml"));
  EXPECT_EQ(maker->GetKSUVersion(), 0);
  EXPECT_EQ(TableRows(db_, "ormelia")[5][3], "3");   // no fix
  EXPECT_EQ(ReadFileBytes(dir_.File("out.xml")), kEmptyExport);

  MakeStandardHistory(db_, 150300000).Exec("UPDATE params SET p1 = NULL;").Close();
  EXPECT_EQ(Export(dir_.File("out.xml"))->GetKSUVersion(), 0);
  EXPECT_EQ(TableRows(db_, "ormelia")[5][3], "3");

  MakeStandardHistory(db_, 150300000).Exec("DELETE FROM params_dictionary WHERE Name = 'Version';").Close();
  auto no_entry = Export(dir_.File("out.xml"));
  EXPECT_EQ(no_entry->G_errorCode, 0);
  EXPECT_EQ(no_entry->GetKSUVersion(), 0);

  // A version fix without a "p_I" entry changes nothing and the export goes on.
  MakeStandardHistory(db_, 150300000).Exec("DELETE FROM params_dictionary WHERE Name = 'p_I';").Close();
  auto no_pi = Export(dir_.File("out.xml"));
  EXPECT_EQ(Values(ReadFileBytes(dir_.File("out.xml")), "iPump"),
            (std::vector<std::string>{"380", "", "5"}));
}

TEST(CellValueTest, NumberAndTextForms) {
  sql::Connection db(":memory:");
  auto st = db.Prepare(
      "SELECT 12.5, 5.0, NULL, 0.000001, 0.00005, 5, -123456789012, 1e15, 123456789012345.6,"
      " 0.1 + 0.2, 'a<b & \"c\"', '12.50', -0.0, 2.5e-300, 999999999999999, 1000000000000000,"
      " -1000000000000000, 1234567890123456789;");
  ASSERT_TRUE(st.Step());
  const char* expected[] = {"12.5", "5", "", "1E-06", "5E-05", "5", "-123456789012", "1E+15",
                            "123456789012346", "0.3", "a&lt;b &amp; &quot;c&quot;", "12.50",
                            "-0", "2.5E-300", "999999999999999", "1E+15", "-1E+15",
                            "1.23456789012346E+18"};
  for (int i = 0; i < st.ColumnCount(); ++i) {
    std::string out;
    AppendCellValue(out, st, i);
    EXPECT_EQ(out, expected[i]) << "column " << i;
  }
}

TEST(RecordTimeTest, UnreadableTimesFallBack) {
  sql::Connection db(":memory:");
  auto st = db.Prepare(
      "SELECT '2016.10.25 12:34:56', 'garbage', NULL, '2016.13.01 00:00:00', '', 20161025,"
      " '2016.02.29 00:00:00', '2015.02.29 00:00:00', '25.10.2016 01:02:03';");
  ASSERT_TRUE(st.Step());
  const char* expected[] = {"25.10.2016 12:34:56", "01.01.0001 00:00:00", "01.01.0001 00:00:00",
                            "01.01.0001 00:00:00", "01.01.0001 00:00:00", "01.01.0001 00:00:00",
                            "29.02.2016 00:00:00", "01.01.0001 00:00:00", "25.10.2016 01:02:03"};
  for (int i = 0; i < st.ColumnCount(); ++i) {
    std::string out;
    AppendRecordTime(out, st, i);
    EXPECT_EQ(out, expected[i]) << "column " << i;
  }
}

TEST_F(ExportTest, TextCellsAndUnreadableDatesInAnExport) {
  MakeStandardHistory(db_)
      .Exec("UPDATE params SET DTime = 'not a time', p4 = 'n/a \"x\"' WHERE ID = 2;")
      .Close();
  Export(dir_.File("out.xml"));
  const std::string doc = ReadFileBytes(dir_.File("out.xml"));
  EXPECT_EQ(Values(doc, "date"), (std::vector<std::string>{"25.10.2016 12:00:00",
                                                           "01.01.0001 00:00:00",
                                                           "25.10.2016 12:02:00"}));
  EXPECT_EQ(Values(doc, "temp"), (std::vector<std::string>{"12.5", "n/a &quot;x&quot;", "-0.25"}));
}

TEST_F(ExportTest, ADuplicateNameKeepsTheLaterValueAtTheLaterPosition) {
  MakeStandardHistory(db_)
      .Exec("UPDATE ormelia SET Name = 'temp' WHERE Name = 'iPump';")
      .Exec("UPDATE ormelia SET Name = 'date' WHERE Name = 'reserve';")
      .Close();
  Export(dir_.File("out.xml"));
  const std::string doc = ReadFileBytes(dir_.File("out.xml"));
  EXPECT_NE(doc.find("  <object " + kWell + "=\"345\" date=\"1\" cluster=\"12\" field=\"7\""
                     " e4=\"0\" temp=\"12.5\" />\r\n"),
            std::string::npos)
      << doc;
}

TEST_F(ExportTest, EntryFourIsWrittenZeroOnlyWhenTheSnapshotHasIt) {
  // Four settings items: position 5 is the first parameter, written as it is.
  HistoryBuilder h(db_);
  h.Setting(10, "well").Setting(11, "reserve").Setting(12, "cluster").Setting(13, "field");
  h.Param(1, "p_U");
  h.Ormelia("well", 0, int64_t{10}).Ormelia("reserve", 0, int64_t{11})
      .Ormelia("cluster", 0, int64_t{12}).Ormelia("field", 0, int64_t{13})
      .Ormelia("u", 1, int64_t{1});
  h.CreateParams().CreateSettings();
  h.SettingsRow(1, {1.0, 2.0, 3.0, 4.0});
  h.ParamsRow(1, std::string("2016.10.25 12:00:00"), {17.0});
  h.Close();
  Export(dir_.File("out.xml"));
  EXPECT_EQ(Values(ReadFileBytes(dir_.File("out.xml")), "u"), std::vector<std::string>{"17"});
}

TEST_F(ExportTest, DefaultFileNameHoldsTheLastExportedDateAndTheSnapshot) {
  MakeStandardHistory(db_).Close();
  struct Case {
    std::optional<std::string> begin, end;
    std::string name;
  } cases[] = {
      {"2016.10.25 12:00:30", std::nullopt, kDefaultName},
      {std::nullopt, "2016.10.25 12:01:30", "2016.10.25_12-01-00_ЗАРЕЛ_7-12-345.xml"},
      {"2017.01.01 00:00:00", std::nullopt, "_ЗАРЕЛ_7-12-345.xml"},   // nothing selected
      {std::nullopt, std::nullopt, kDefaultName},   // last: the whole export stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto maker = Export(std::nullopt, c.begin, c.end);
    EXPECT_EQ(maker->G_xmlPath, dir_.File(c.name));
    EXPECT_TRUE(PathExists(dir_.File(c.name)));
    EXPECT_EQ(maker->FileNameMaster(std::nullopt), c.name);
    EXPECT_EQ(maker->FileNameMaster(std::string("x/y.out")), "y.out");
  }
  EXPECT_EQ(ReadFileBytes(dir_.File("_ЗАРЕЛ_7-12-345.xml")), kEmptyExport);
  EXPECT_EQ(ReadFileBytes(dir_.File(kDefaultName)), kStandardDoc);
}

// Nor is the archive the user named as the source replaced by its export.
TEST_F(ExportTest, TheExportNeverReplacesTheSourceArchive) {
  MakeStandardHistory(db_).Close();
  const std::string src = dir_.File("a.htr");
  WriteFileBytes(src, "archive");
  EXPECT_THROW(Export(src, std::nullopt, std::nullopt, src, ".htr"), Error);
  EXPECT_EQ(ReadFileBytes(src), "archive");
  EXPECT_EQ(Files().size(), 2u);
}

// DTime cells that are not text: the last date (in the default name, and in the report of
// a window with an end) is the greatest as SQLite orders them.
TEST_F(ExportTest, LastDateOfDTimeCellsThatAreNotText) {
  MakeStandardHistory(db_)
      .Exec("ALTER TABLE params RENAME TO recorded;")
      .Exec("CREATE TABLE params (ID INTEGER PRIMARY KEY, DTime, p1, p2, p3, p4);")
      .Exec("INSERT INTO params SELECT ID, 20161024 + ID, p1, p2, p3, p4 FROM recorded;")
      .Close();
  // Numbers order before texts: the end bound takes every row.
  auto maker = Export(std::nullopt, std::nullopt, "9");
  EXPECT_EQ(maker->G_xmlPath, dir_.File("20161027_ЗАРЕЛ_7-12-345.xml"));
  EXPECT_EQ(Values(ReadFileBytes(maker->G_xmlPath), "date").size(), 3u);
  maker->MakeReport(db_, maker->G_aryWithSettings, dir_.File("r.txt"));
  const std::string report = ReadFileBytes(dir_.File("r.txt"));
  EXPECT_EQ(report.rfind("- дата последнего замера: \t20161027\r\n", 0), 0u) << report;
}

// The date in the default name comes from the database; it never leads the file elsewhere.
TEST_F(ExportTest, SeparatorsInTheLastDateStayInTheFileName) {
  MakeStandardHistory(db_)
      .Exec("UPDATE params SET DTime = '2016/10/25 ../../x' WHERE ID = (SELECT MAX(ID) FROM params);")
      .Close();
  auto maker = Export(std::nullopt);
  const std::string name = "2016_10_25_.._.._x_ЗАРЕЛ_7-12-345.xml";
  EXPECT_EQ(maker->G_xmlPath, dir_.File(name));
  EXPECT_TRUE(PathExists(dir_.File(name)));
}

// A last date holding NUL bytes (found by fuzzing) used to cut the file name at the first
// NUL: the export was written without "_ЗАРЕЛ_" and without ".xml".
TEST_F(ExportTest, NulBytesInTheLastDateKeepTheWholeFileName) {
  MakeStandardHistory(db_)
      .Exec("UPDATE params SET DTime = CAST(X'323031362e31302e34000000203a30323a3030' AS TEXT) "
            "WHERE ID = (SELECT MAX(ID) FROM params);")
      .Close();
  auto maker = Export(std::nullopt);
  const std::string name = "2016.10.4____-02-00_ЗАРЕЛ_7-12-345.xml";
  EXPECT_EQ(maker->G_xmlPath, dir_.File(name));
  EXPECT_TRUE(PathExists(dir_.File(name)));
}

// A last date that begins with a device name: on Windows the name would be the device NUL,
// which takes the document and keeps nothing; the export lands in a plain file instead.
TEST_F(ExportTest, ADeviceNameInTheLastDateStillGivesAFile) {
  MakeStandardHistory(db_)
      .Exec("UPDATE params SET DTime = 'NUL.' WHERE ID = (SELECT MAX(ID) FROM params);")
      .Close();
  auto maker = Export(std::nullopt);
#ifdef _WIN32
  const std::string name = "_NUL._ЗАРЕЛ_7-12-345.xml";
#else
  const std::string name = "NUL._ЗАРЕЛ_7-12-345.xml";
#endif
  ASSERT_EQ(maker->G_errorCode, 0);
  EXPECT_EQ(maker->G_xmlPath, dir_.File(name));
  std::vector<std::string> files = Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{name, "a.his"})) << "nothing else, no device";
  EXPECT_EQ(Values(ReadFileBytes(dir_.File(name)), "date").back(), "01.01.0001 00:00:00");
}

// A database in write-ahead mode is read like any other and leaves no files beside it.
TEST_F(ExportTest, WriteAheadLogDatabaseLeavesNothingBehind) {
  MakeStandardHistory(db_).Exec("PRAGMA journal_mode=WAL;").Close();
  auto maker = Export(dir_.File("out.xml"));
  ASSERT_EQ(maker->G_errorCode, 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("out.xml")), kStandardDoc);
  EXPECT_FALSE(PathExists(db_ + "-wal"));
  EXPECT_FALSE(PathExists(db_ + "-shm"));
}

TEST_F(ExportTest, OutputPathRule) {
  MakeStandardHistory(db_).Close();
  // A folder (ending with a separator): the default name inside it, one separator.
  env_.MakeDirs(dir_.File("outdir"));
  auto in_folder = Export(dir_.File("outdir/"));
  EXPECT_EQ(in_folder->G_xmlPath, dir_.File("outdir/" + kDefaultName));
  EXPECT_EQ(ReadFileBytes(in_folder->G_xmlPath), kStandardDoc);
  EXPECT_EQ(env_.ListFiles(dir_.File("outdir")), std::vector<std::string>{kDefaultName});

  // A file path is used as it is, whatever its extension; an existing file is replaced.
  WriteFileBytes(dir_.File("result.dat"), "old content");
  auto as_file = Export(dir_.File("result.dat"));
  EXPECT_EQ(as_file->G_xmlPath, dir_.File("result.dat"));
  EXPECT_EQ(ReadFileBytes(dir_.File("result.dat")), kStandardDoc);

  // No output path: the folder of the source the user named, not of the database.
  env_.MakeDirs(dir_.File("src"));
  auto beside_source = Export(std::nullopt, std::nullopt, std::nullopt,
                              dir_.File("src/station.htr"), ".htr");
  EXPECT_EQ(beside_source->G_xmlPath, dir_.File("src") + kPathSeparator + kDefaultName);
  EXPECT_EQ(env_.ListFiles(dir_.File("src")), std::vector<std::string>{kDefaultName});
}

// A link as output path: the document replaces the file the link names.
TEST_F(ExportTest, LinkAsOutputPathReplacesItsTarget_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine makes no Windows links";
  MakeStandardHistory(db_).Close();
  env_.MakeDirs(dir_.File("real"));
  WriteFileBytes(dir_.File("real/target.xml"), "old content");
  std::error_code ec;
  std::filesystem::create_symlink(dir_.File("real/target.xml"), dir_.File("link.xml"), ec);
  if (ec) GTEST_SKIP() << "no right to make links here: " << ec.message();
  Export(dir_.File("link.xml"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.xml")));
  EXPECT_EQ(ReadFileBytes(dir_.File("real/target.xml")), kStandardDoc);
  EXPECT_EQ(env_.ListFiles(dir_.File("real")), std::vector<std::string>{"target.xml"});
}

// A negative id whose column exists is exported as any other.
TEST_F(ExportTest, ANegativeIdWithItsColumnIsExported) {
  MakeStandardHistory(db_)
      .Exec("ALTER TABLE params ADD COLUMN \"p-5\" REAL; UPDATE params SET \"p-5\" = p4 * 2;"
            "UPDATE ormelia SET id_dictionary = -5 WHERE Name = 'temp';")
      .Close();
  auto maker = Export(dir_.File("out.xml"));
  ASSERT_EQ(maker->G_errorCode, 0);
  EXPECT_EQ(maker->G_sqlMain, "SELECT DTime ,p3,[p-5]  FROM params");
  EXPECT_EQ(Values(ReadFileBytes(dir_.File("out.xml")), "temp"),
            (std::vector<std::string>{"25", "2E-06", "-0.5"}));
}

TEST_F(ExportTest, SnapshotRoundsHalvesToEven) {
  MakeStandardHistory(db_)
      .Exec("UPDATE settings SET p10 = 2.5, p11 = 3.5, p12 = -2.5, p13 = 2147483647.4,"
            " p14 = -2147483648.5 WHERE ID = 2;")
      .Close();
  XmlMaker maker(env_, db_, db_, std::nullopt, std::nullopt, dir_.File("o.xml"), ".his", 1);
  EXPECT_EQ(maker.Run(), 0);
  EXPECT_EQ(maker.G_aryWithSettings,
            (std::vector<int32_t>{2, 4, -2, 2147483647, std::numeric_limits<int32_t>::min()}));
}

TEST_F(ExportTest, SnapshotFailuresPrintTheLineOfTheSource) {
  const std::string notInt32 = "settings: значение снимка уставок не является 32-битным целым числом";
  struct Case {
    std::string change;
    std::string ext;
    std::string cause;   // on the error output
  } cases[] = {
      {"UPDATE settings SET p10 = NULL WHERE ID = 2;", ".his", notInt32},
      {"UPDATE settings SET p12 = '' WHERE ID = 2;", ".his", notInt32},
      {"UPDATE settings SET p13 = 'abc' WHERE ID = 2;", ".htr", notInt32},
      {"UPDATE settings SET p10 = 2147483647.5 WHERE ID = 2;", ".htr", notInt32},
      {"UPDATE settings SET p10 = -2147483649 WHERE ID = 2;", ".his", notInt32},
      {"UPDATE ormelia SET dic = 1 WHERE dic = 0;", ".his", "в списке ormelia нет ни одной уставки"},
      {"UPDATE ormelia SET id_dictionary = 99 WHERE Name = 'field';", ".htr",
       "в базе данных нет столбца p99"},
      {"UPDATE ormelia SET id_dictionary = 'x' WHERE Name = 'field';", ".his",
       "ormelia: id_dictionary уставки не является целым числом"},
      {"DROP TABLE settings;", ".htr", "в базе данных нет таблицы settings"},
      // The extension's case does not count here.
      {"DROP TABLE settings;", ".HTR", "в базе данных нет таблицы settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    MakeStandardHistory(db_).Exec(c.change).Close();
    env_.console.clear();
    auto maker = Export(dir_.File("out.xml"), std::nullopt, std::nullopt, std::nullopt, c.ext);
    const bool archive = c.ext != ".his";
    EXPECT_EQ(maker->G_errorCode, archive ? -8 : -7);
    EXPECT_EQ(env_.console, std::vector<std::string>{
                                std::string("\nОперация не выполнена: несовместимая версия ") +
                                (archive ? "htr" : "his") + "-файла \n"});
    ASSERT_FALSE(env_.error_lines.empty());
    EXPECT_EQ(env_.error_lines.back(), "Причина: " + db_ + ": " + c.cause);
    EXPECT_EQ(env_.key_waits, 0);
    EXPECT_FALSE(PathExists(dir_.File("out.xml")));
  }
}

TEST_F(ExportTest, SnapshotComesFromTheFirstRowWithTheHighestId) {
  MakeStandardHistory(db_).SettingsRow(2, {9.0, 9.0, 9.0, 9.0, 9.0}).Close();
  auto maker = Export(dir_.File("out.xml"));
  EXPECT_EQ(maker->G_aryWithSettings, (std::vector<int32_t>{345, 1, 12, 7, 17}));
}

TEST_F(ExportTest, AnEmptySettingsTableGivesAnEmptySnapshotAndNoDefaultName) {
  MakeStandardHistory(db_).Exec("DELETE FROM settings;").Close();
  EXPECT_THROW(Export(std::nullopt), Error);
  EXPECT_EQ(Files(), std::vector<std::string>{"a.his"});
  XmlMaker maker(env_, db_, db_, "2030.01.01 00:00:00", std::nullopt, dir_.File("o.xml"),
                 ".his", 1);   // no row: the names never meet a value
  EXPECT_EQ(maker.Run(), 0);
  EXPECT_TRUE(maker.G_aryWithSettings.empty());
  EXPECT_EQ(ReadFileBytes(dir_.File("o.xml")), kEmptyExport);
}

TEST_F(ExportTest, NameListFailurePrintsWaitsForAKeyAndGivesMinusSeven) {
  MakeStandardHistory(db_).Close();
  auto maker = Export(dir_.File("out.xml"));
  maker->G_dbPath = dir_.File("missing.his");
  env_.console.clear();
  EXPECT_EQ(maker->SetListOfElements(), -7);
  EXPECT_EQ(maker->G_errorCode, -7);
  EXPECT_EQ(env_.console,
            std::vector<std::string>{"\nОперация не выполнена: несовместимая версия his-файла \n"});
  EXPECT_EQ(env_.key_waits, 1);
  EXPECT_FALSE(PathExists(dir_.File("missing.his")));
}

TEST_F(ExportTest, AttributeListNeedsTheRightNumberOfColumnsOnlyWhenARowComes) {
  // A third kind of item lengthens the name list beyond the statement's columns.
  MakeStandardHistory(db_).Ormelia("extra", 2, int64_t{1}).Close();
  WriteFileBytes(dir_.File("out.xml"), "old");
  EXPECT_THROW(Export(dir_.File("out.xml")), Error);
  EXPECT_EQ(ReadFileBytes(dir_.File("out.xml")), "old");
  // Nor does anything land under the default name.
  EXPECT_THROW(Export(std::nullopt), Error);
  EXPECT_FALSE(PathExists(dir_.File(kDefaultName)));
  // A window without rows writes no element, so nothing fails.
  auto empty = Export(dir_.File("out.xml"), "2030.01.01 00:00:00");
  EXPECT_EQ(ReadFileBytes(dir_.File("out.xml")), kEmptyExport);
  std::vector<std::string> files = Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.his", "out.xml"}));
}

TEST_F(ExportTest, AnEmptyOrUnwritableAttributeNameFailsTheFirstRow) {
  for (const char* name : {"", "bad name", "1x"}) {
    SCOPED_TRACE(name);
    MakeStandardHistory(db_).Exec(std::string("UPDATE ormelia SET Name = '") + name +
                                  "' WHERE Name = 'temp';").Close();
    EXPECT_THROW(Export(dir_.File("out.xml")), Error);
    EXPECT_FALSE(PathExists(dir_.File("out.xml")));
  }
}

TEST_F(ExportTest, GetLastDateForms) {
  MakeStandardHistory(db_).Close();
  auto maker = Export(dir_.File("out.xml"), std::nullopt, "2016.10.25 12:01:00");
  EXPECT_EQ(maker->GetLastDate(db_), "2016.10.25 12:02:00");
  EXPECT_EQ(maker->GetLastDate(db_, maker->G_sqlMain), "2016.10.25 12:01:00");
  EXPECT_EQ(maker->GetLastDate(db_, "SELECT DTime FROM params WHERE ID > 5"), "");
  // The last recorded row is the one with the highest ID, whatever its time.
  HistoryBuilder(dir_.File("b.his")).Param(1, "x").CreateParams()
      .ParamsRow(7, std::string("2016.01.01 00:00:00"), {1.0})
      .ParamsRow(3, std::string("2017.01.01 00:00:00"), {1.0})
      .Close();
  EXPECT_EQ(maker->GetLastDate(dir_.File("b.his")), "2016.01.01 00:00:00");
}

}  // namespace
}  // namespace histconv::testing
