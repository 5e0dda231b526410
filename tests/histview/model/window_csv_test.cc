#include "histview/model/window_csv.h"

#include <gtest/gtest.h>

#include "histview/model/history.h"
#include "support/viewer_tiny_history.h"
#include "support/generated_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

constexpr int64_t kFirst = 17099 * 86400;   // 2016.10.25 00:00:00

class ViewerWindowCsv : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeTinyHistory(path); }
  std::string Csv(const std::vector<std::string>& keys, Window window, size_t stopAfter = 0) {
    History h(path, "h.his");
    std::string out;
    size_t blocks = 0;
    h.Csv(keys, window).Write([&](std::string_view block) {
      out += block;
      return ++blocks != stopAfter;
    });
    return out;
  }
  histconv::testing::TempDir dir;
  std::string path = dir.File("h.his");
};

TEST_F(ViewerWindowCsv, RussianSpreadsheetForm) {
  // A title with the separator and quotes, a record without a value.
  sql::Connection(path).Exec(
      "UPDATE params_dictionary SET Title = 'Ток; \"фаза\"' WHERE ID = 2;"
      "UPDATE params SET p3 = NULL WHERE DTime = '2016.10.25 00:02:00';");
  EXPECT_EQ(Csv({"p2", "p3"}, Window{kFirst + 60, kFirst + 180}),
            "\xEF\xBB\xBF"
            "Время;\"Ток; \"\"фаза\"\", А\";U, В\r\n"
            "25.10.2016 00:01:00;11;381\r\n"
            "25.10.2016 00:02:00;12;\r\n"
            "25.10.2016 00:03:00;13;383\r\n");
  EXPECT_EQ(Csv({"p2"}, Window{kFirst, kFirst}),
            "\xEF\xBB\xBF" "Время;\"Ток; \"\"фаза\"\", А\"\r\n25.10.2016 00:00:00;10,5\r\n")
      << "a decimal comma";
  History h(path, "h.his");
  EXPECT_EQ(h.Csv({"p2"}, Window{kFirst, kFirst + 300}).FileName(),
            "2016.10.25_00-00-00_2016.10.25_00-05-00.csv");
}

// Titles come from the input file: one that a spreadsheet would run as a formula is shown as
// the text it is (a leading "'"), quoted where it needs quotes; a negative number stays a number.
TEST_F(ViewerWindowCsv, TitlesThatLookLikeFormulasStayText) {
  struct Case {
    std::string title;
    std::string field;   // the title's field in the header, units ", А" included
  };
  const Case cases[] = {
      {"=HYPERLINK(\"http://example.org/\";\"x\")",
       "\"'=HYPERLINK(\"\"http://example.org/\"\";\"\"x\"\"), А\""},
      {"=1+2", "'=1+2, А"},
      {"+7", "'+7, А"},
      {"-5", "'-5, А"},
      {"@SUM(A1)", "'@SUM(A1), А"},
      {"\t=1", "'\t=1, А"},
      {"\r=1", "\"'\r=1, А\""},
      // Formula characters elsewhere, or a title that starts otherwise: as it is.
      {"Ток-фаза=1", "Ток-фаза=1, А"},
      {" =1", " =1, А"},
      {"'=1", "'=1, А"},
      {"\n=1", "\"\n=1, А\""},
  };
  sql::Connection(path).Exec("UPDATE params SET p2 = -11.5 WHERE DTime = '2016.10.25 00:01:00';");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.title));
    {
      sql::Connection db(path);
      sql::Statement s = db.Prepare("UPDATE params_dictionary SET Title = ? WHERE ID = 2;");
      s.BindText(1, c.title);
      s.Step();
    }
    EXPECT_EQ(Csv({"p2"}, Window{kFirst + 60, kFirst + 60}),
              "\xEF\xBB\xBF" "Время;" + c.field + "\r\n25.10.2016 00:01:00;-11,5\r\n");
  }
}

TEST_F(ViewerWindowCsv, RefusedItemsAndWindows) {
  History h(path, "h.his");
  const Window whole{kFirst, kFirst + 300};
  for (const std::vector<std::string>& keys :
       std::vector<std::vector<std::string>>{{}, {"p9"}, {"s1"}, {"e2"}, {"p2x"}, {"p"}, {"2"},
                                             std::vector<std::string>(257, "p2")}) {
    EXPECT_THROW(h.Csv(keys, whole), RequestError) << (keys.empty() ? "none" : keys[0]);
  }
  EXPECT_THROW(h.Csv({"p2"}, Window{kFirst + 400, kFirst + 500}), RequestError);
}

TEST_F(ViewerWindowCsv, ManyRecordsInBlocksInTimeOrder) {
  // 2,500 more records, stored newest first: the file still runs in the order of time.
  sql::Connection(path).Exec(
      "INSERT INTO params (DTime, ID_Events, KOD_KSU, KOD_PUPCH, ID_Defenses, p1, p2, p3) "
      "WITH RECURSIVE n(i) AS (SELECT 2500 UNION ALL SELECT i - 1 FROM n WHERE i > 1) "
      "SELECT strftime('%Y.%m.%d %H:%M:%S', '2016-10-26', '+' || i || ' minutes'), 0, 0, 0, 0, "
      "1, i / 4.0, i FROM n;");
  const std::string csv = Csv({"p2", "p3"}, Window{kFirst, kFirst + 10 * 86400});
  size_t lines = 0;
  for (char c : csv) lines += c == '\n';
  EXPECT_EQ(lines, 1u + 6u + 2500u);
  EXPECT_NE(csv.find("\r\n26.10.2016 00:01:00;0,25;1\r\n26.10.2016 00:02:00;0,5;2\r\n"),
            std::string::npos);
  EXPECT_EQ(csv.substr(csv.size() - 32), "\r\n27.10.2016 17:40:00;625;2500\r\n");
  // A reader gone: writing stops at once.
  EXPECT_EQ(Csv({"p2"}, Window{kFirst, kFirst + 10 * 86400}, 2).find("26.10.2016 17:00:00"),
            std::string::npos);
}

// Ten minutes of a generated history: the header and the eleven records, the last at the
// window's end.
TEST(ViewerWindowCsvOfAGeneratedHistory, TheRecordsOfTheWindowBoundsIncluded) {
  History h(histconv::testing::PlainGeneratedHistory(), "plain.his");
  std::string csv;
  h.Csv({"p2"}, Window{kFirst, kFirst + 600}).Write([&](std::string_view block) {
    csv += block;
    return true;
  });
  EXPECT_EQ(csv.substr(0, 3 + 11), "\xEF\xBB\xBFВремя;");
  size_t lines = 0;
  for (char c : csv) lines += c == '\n';
  EXPECT_EQ(lines, 1u + 11u) << csv;
  EXPECT_NE(csv.find("\r\n25.10.2016 00:10:00;"), std::string::npos) << csv;
}

}  // namespace
}  // namespace histconv::view
