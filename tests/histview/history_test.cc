#include "histview/history.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/error.h"
#include "histview/tiny_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

using nlohmann::json;

constexpr int64_t kFirst = 17099 * 86400;   // 2016.10.25 00:00:00

TEST(ViewerHistory, MetaOfASmallHistory) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  History h(path, "h.his");
  const json& meta = h.Meta();
  EXPECT_EQ(meta["header"],
            (json{{"source", "h.his"}, {"records", 6}, {"first", "2016.10.25 00:00:00"},
                  {"last", "2016.10.25 00:05:00"}, {"from", kFirst}, {"to", kFirst + 300},
                  {"snapshot", json::array({json{{"name", "well"}, {"value", 1234.0}},
                                            json{{"name", "mode"}, {"value", 2.0}},
                                            json{{"name", "cluster"}, {"value", 56.0}},
                                            json{{"name", "field"}, {"value", 79.0}}})},
                  {"well", 1234.0}, {"cluster", 56.0}, {"field", 79.0},
                  {"version", 150401101}}));
  EXPECT_EQ(meta["charts"].size(), 2u);
  EXPECT_EQ(meta["charts"][1]["items"][1],
            (json{{"key", "s2"}, {"dic", 0}, {"id", 2}, {"name", "Mode"}, {"title", "Режим"},
                  {"units", ""}}));
  EXPECT_EQ(meta["bookmarks"][0]["problems"].size(), 1u);
  EXPECT_EQ(meta["params"].size(), 3u);
  EXPECT_EQ(meta["params"]["p3"]["title"], "U");
  EXPECT_EQ(meta["errorHistory"], (json{{"rows", 0}, {"items", json::array()}}));
  EXPECT_EQ(meta["settingRows"], 3);
  EXPECT_EQ(meta["markers"], 2);
  // Only the charts' items that name nothing are problems of the whole history.
  EXPECT_EQ(meta["problems"],
            json::array({"график «Токи»: элемент dic=1 id=9 не найден в словарях"}));
  EXPECT_EQ(h.RecordCount(), 6);
}

TEST(ViewerHistory, ProblemsComeInTheOrderOfTheHeader) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  sql::Connection(path).Exec(
      "UPDATE params SET DTime = 'broken' WHERE ID = 1;"
      "UPDATE ormelia SET id_dictionary = 'x' WHERE ID = 1;"
      "CREATE TABLE erhist (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT ,\"DTime\" TEXT, p2 REAL);"
      "INSERT INTO erhist (DTime, p2) VALUES ('2016.10.25 00:02:30', 1);");
  History h(path, "h.his");
  const json& meta = h.Meta();
  EXPECT_EQ(meta["problems"],
            json::array({"строк params без читаемого времени: 1 (не показаны)",
                         "номера скважины, куста и месторождения не прочитаны: ormelia: "
                         "id_dictionary не является целым числом",
                         "график «Токи»: элемент dic=1 id=9 не найден в словарях"}));
  EXPECT_FALSE(meta["header"].contains("well"));
  EXPECT_EQ(meta["header"]["first"], "2016.10.25 00:01:00");
  EXPECT_EQ(meta["errorHistory"]["rows"], 1);
  EXPECT_EQ(meta["errorHistory"]["items"].size(), 3u);
  EXPECT_EQ(meta["errorHistory"]["items"][1]["key"], "e2");
  json s = h.Series({"e2", "p2"}, *h.Whole(), 100);
  EXPECT_EQ(s["errorHistory"]["x"], json::array({kFirst + 150}));
  EXPECT_EQ(s["errorHistory"]["series"]["e2"], json::array({1.0}));
  EXPECT_EQ(s["params"]["series"]["p2"], json::array({11.0, 12.0, 13.0, 14.0, 15.0}));
}

TEST(ViewerHistory, DatabasesThatAreNoHistoryAreRefusedWithTheReason) {
  histconv::testing::TempDir dir;
  struct Case {
    const char* name;
    const char* change;   // after the small history is made; null: a text file
    const char* message;
  };
  for (const Case& c :
       {Case{"text.his", nullptr, "файл не является базой данных истории (SQLite): "},
        Case{"noparams.his", "DROP TABLE params;", "в базе данных истории нет таблицы params"},
        Case{"nodictionary.his", "DROP TABLE params_dictionary;",
             "в базе данных истории нет таблицы params_dictionary"},
        Case{"notime.his", "ALTER TABLE params DROP COLUMN DTime;",
             "в таблице params нет столбца DTime"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    if (c.change) {
      testing::MakeTinyHistory(path);
      sql::Connection(path).Exec(c.change);
    } else {
      std::ofstream(path, std::ios::binary) << "this is not a database\n";
    }
    try {
      History h(path, c.name);
      FAIL() << "opened";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(ViewerHistory, SeriesRequestsNameKnownItems) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  History h(path, "h.his");
  const Window whole = *h.Whole();
  json s = h.Series({"p2", "p3"}, Window{kFirst + 60, kFirst + 120}, 10);
  EXPECT_EQ(s, (json{{"from", kFirst + 60},
                     {"to", kFirst + 120},
                     {"params", {{"x", {kFirst + 60, kFirst + 120}},
                                 {"rows", 2},
                                 {"reduced", false},
                                 {"series", {{"p2", {11.0, 12.0}}, {"p3", {381.0, 382.0}}}}}}}));
  for (const std::vector<std::string>& keys :
       std::vector<std::vector<std::string>>{{"p9"}, {"p2x"}, {"x"}, {""}, {"s2"}, {"e2"}}) {
    EXPECT_THROW(h.Series(keys, whole, 10), RequestError) << keys[0];
  }
  EXPECT_THROW(h.Series({"p2"}, whole, 0), RequestError);
  EXPECT_THROW(h.Series({"p2"}, whole, 20001), RequestError);
  EXPECT_THROW(h.Series(std::vector<std::string>(257, "p2"), whole, 10), RequestError);
}

}  // namespace
}  // namespace histconv::view
