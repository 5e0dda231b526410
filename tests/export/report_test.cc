#include <gtest/gtest.h>

#include <filesystem>

#include "support/export_test.h"
#include "support/file_bytes.h"
#include "support/history_builder.h"

namespace histconv::testing {
namespace {

std::string Report(const std::string& date, const std::string& well, const std::string& cluster,
                   const std::string& field) {
  return "- дата последнего замера: \t" + date + "\r\n- номер скважины: \t\t" + well +
         "\r\n- номер куста: \t\t\t" + cluster + "\r\n- номер месторождения(цеха): \t" + field;
}

TEST_F(ExportTest, ReportBytesAndLastDateRule) {
  MakeStandardHistory(db_).Close();
  struct Case {
    std::optional<std::string> begin, end;
    std::string date;
  } cases[] = {
      {std::nullopt, std::nullopt, "2016.10.25_12-02-00"},
      {std::nullopt, "2016.10.25 12:01:30", "2016.10.25_12-01-00"},   // latest exported
      {"2016.10.25 12:00:00", "2016.10.25 12:00:59", "2016.10.25_12-00-00"},
      {"2016.10.25 12:00:00", std::nullopt, "2016.10.25_12-02-00"},
      {"2017.01.01 00:00:00", std::nullopt, "2016.10.25_12-02-00"},   // last row, outside
      {std::nullopt, "2015.01.01 00:00:00", ""},                      // nothing exported
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begin.value_or("-") + " .. " + c.end.value_or("-"));
    auto maker = Export(dir_.File("out.xml"), c.begin, c.end);
    WriteFileBytes(dir_.File("r.txt"), "an older and much longer report");
    maker->MakeReport(db_, maker->G_aryWithSettings, dir_.File("r.txt"));
    EXPECT_EQ(ReadFileBytes(dir_.File("r.txt")), Report(c.date, "345", "12", "7"));
  }
}

TEST_F(ExportTest, ReportReadsTheDatabaseItIsGiven) {
  MakeStandardHistory(db_).Close();
  MakeStandardHistory(dir_.File("b.his"))
      .ParamsRow(4, std::string("2016.10.25 12:01:10"), {1.0, 1.0, 1.0, 1.0})
      .Close();
  auto maker = Export(dir_.File("out.xml"), std::nullopt, "2016.10.25 12:01:30");
  maker->MakeReport(dir_.File("b.his"), {-5, 0, 8, 9}, dir_.File("r.txt"));
  EXPECT_EQ(ReadFileBytes(dir_.File("r.txt")), Report("2016.10.25_12-01-10", "-5", "8", "9"));
  maker->MakeReport(db_, {-5, 0, 8, 9}, dir_.File("r.txt"));
  EXPECT_EQ(ReadFileBytes(dir_.File("r.txt")), Report("2016.10.25_12-01-00", "-5", "8", "9"));
}

TEST_F(ExportTest, ReportFailuresArePassedOn) {
  MakeStandardHistory(db_).Close();
  auto maker = Export(dir_.File("out.xml"));
  EXPECT_THROW(maker->MakeReport(db_, {1, 2, 3}, dir_.File("r.txt")), Error);
  EXPECT_THROW(maker->MakeReport(db_, {1, 2, 3, 4}, dir_.File("nodir/r.txt")), Error);
  EXPECT_THROW(maker->MakeReport(dir_.File("none.his"), {1, 2, 3, 4}, dir_.File("r.txt")),
               sql::SqlError);
  EXPECT_FALSE(PathExists(dir_.File("r.txt")));
  EXPECT_FALSE(PathExists(dir_.File("none.his")));
}

// A report path naming the source, the database or the export just written is refused:
// the report would destroy them.
TEST_F(ExportTest, ReportNeverReplacesItsInputsOrTheExport) {
  MakeStandardHistory(db_).Close();
  const std::string src = dir_.File("a.htr");
  WriteFileBytes(src, "archive");
  auto maker = Export(dir_.File("out.xml"), std::nullopt, std::nullopt, src, ".htr");
  ASSERT_EQ(maker->G_errorCode, 0);
  const std::string db_bytes = ReadFileBytes(db_);
  const std::string doc = ReadFileBytes(dir_.File("out.xml"));
  for (const std::string& path : {src, db_, dir_.File("out.xml"), dir_.File("./out.xml")}) {
    EXPECT_THROW(maker->MakeReport(db_, {1, 2, 3, 4}, path), Error) << path;
  }
  EXPECT_EQ(ReadFileBytes(src), "archive");
  EXPECT_EQ(ReadFileBytes(db_), db_bytes);
  EXPECT_EQ(ReadFileBytes(dir_.File("out.xml")), doc);
}

TEST_F(ExportTest, ReportPathAndPathWorker) {
  MakeStandardHistory(db_).Close();
  auto maker = Export(dir_.File("out.xml"), std::nullopt, "2016.10.25 12:01:00");
  const std::string sep(1, kPathSeparator);
  EXPECT_EQ(maker->MakeReportPath("/data/hist/a.htr"), "/data/hist" + sep + "345.txt");
  EXPECT_EQ(maker->MakeReportPath("./a.his"), "." + sep + "345.txt");
  EXPECT_EQ(maker->MakeReportPath("a.his"), "345.txt");
  EXPECT_EQ(maker->MakeReportPath("/a.his"), "/345.txt");
  maker->G_aryWithSettings[0] = -5;
  EXPECT_EQ(maker->MakeReportPath("D:\\hist\\a.htr"), "D:\\hist" + sep + "-5.txt");
  maker->G_aryWithSettings[0] = 345;

  const std::string full = "2016.10.25_12-02-00_ЗАРЕЛ_7-12-345.xml";
  EXPECT_EQ(maker->PathWorker("/src/a.htr", db_, 0), "/src" + sep + full);
  EXPECT_EQ(maker->PathWorker("/out/x.xml", db_, maker->G_sqlMain),
            "/out" + sep + "2016.10.25_12-01-00_ЗАРЕЛ_7-12-345.xml");
  EXPECT_EQ(maker->PathWorker(db_), dir_.File(full));
  EXPECT_EQ(XmlMaker::GetNeedDateFormat("2016.10.25 12:34:56"), "2016.10.25_12-34-56");
  maker->G_aryWithSettings.resize(3);
  EXPECT_THROW(maker->PathWorker(db_), Error);
  maker->G_aryWithSettings.clear();
  EXPECT_THROW(maker->MakeReportPath("/a.his"), Error);
}

}  // namespace
}  // namespace histconv::testing
