/*
 * Drives a History from the opening of a database file to its answers: the meta document, the
 * series of a window and a page of the grid. The tests work on files in their own temporary
 * folders and finish their changes before the history is opened. Refusals are checked for files
 * that are no history and for bad series requests. The last test compares series with a plain full
 * read reduced by the same ReduceMinMax, so it checks how rows are fetched and cut, not the
 * reduction itself.
 */
#include "histview/model/history.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "histview/model/json_number.h"
#include "histview/store/cells.h"
#include "histview/store/reduce.h"
#include "histview/store/tables.h"
#include "support/viewer_tiny_history.h"
#include "support/file_bytes.h"
#include "support/generated_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

using nlohmann::json;

// 17099 days of 86400 seconds make 1477353600, the start time that the SQL of the last test spells
// out. Times count as UTC, with no shift for a zone.
constexpr int64_t kFirst = 17099 * 86400;   // 2016.10.25 00:00:00

TEST(ViewerHistory, MetaOfASmallHistory) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  History h(path, "h.his");
  const json& meta = h.Meta();
  // The whole object is compared, so a field added to the header fails here until it is listed.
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
  // The tiny history has no erhist table, yet the member is present with zero rows, so a reader of
  // the meta need not test for it.
  EXPECT_EQ(meta["errorHistory"], (json{{"rows", 0}, {"items", json::array()}}));
  EXPECT_EQ(meta["settingRows"], 3);
  EXPECT_EQ(meta["markers"], 2);
  // Only the charts' items that name nothing are problems of the whole history.
  EXPECT_EQ(meta["problems"],
            json::array({"график «Токи»: элемент dic=1 id=9 не найден в словарях"}));
  EXPECT_EQ(h.RecordCount(), 6);
}

// A scratch folder of its own that cannot be removed when the history closes stays for the
// next start's sweep: the closing does not end the program.
TEST(ViewerHistory, AScratchFolderThatCannotBeRemovedStaysBehind) {
  // The path is noted before the throw, so the test can tell which folder was refused. The
  // override never calls the base, so the folder really stays on disk.
  struct RefusingEnv : histconv::testing::TestEnv {
    void RemoveTree(const std::string& path) override {
      refused.push_back(path);
      throw FileError::FromErrno("не удается удалить папку " + path, EACCES);
    }
    std::vector<std::string> refused;
  } env;
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  {
    // The options hold a plain pointer, so env has to outlive the history. The inner block
    // destroys the history first, which makes the removal attempt happen before it is counted
    // below.
    HistoryOptions options;
    options.env = &env;
    History h(path, "h.his", options);
    EXPECT_EQ(h.Meta()["header"]["records"], 6);
  }
  ASSERT_EQ(env.refused.size(), 1u);
  EXPECT_TRUE(env.DirExists(env.refused[0]));
  // The default environment does remove the folder, so the test leaves nothing behind.
  Env::Default().RemoveTree(env.refused[0]);
}

TEST(ViewerHistory, ProblemsComeInTheOrderOfTheHeader) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  // Each change feeds one check: row 1 loses its time, so the history starts at the second record;
  // the unreadable id takes the well number out of the header; the erhist row lies 150 seconds
  // after the start. The chart problem is in the tiny history already.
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
  // Three items are listed although erhist has a column for p2 alone, so the list is not cut down
  // to the columns of that table.
  EXPECT_EQ(meta["errorHistory"]["items"].size(), 3u);
  EXPECT_EQ(meta["errorHistory"]["items"][1]["key"], "e2");
  json s = h.Series({"e2", "p2"}, *h.Whole(), 100);
  EXPECT_EQ(s["errorHistory"]["x"], json::array({kFirst + 150}));
  EXPECT_EQ(s["errorHistory"]["series"]["e2"], json::array({1.0}));
  // Five values, not six: the record that lost its time is missing from the series too.
  EXPECT_EQ(s["params"]["series"]["p2"], json::array({11.0, 12.0, 13.0, 14.0, 15.0}));
}

TEST(ViewerHistory, DatabasesThatAreNoHistoryAreRefusedWithTheReason) {
  histconv::testing::TempDir dir;
  enum class Made { kText, kOtherTables, kTinyChanged };
  // The change is run only for kTinyChanged, so the other kinds leave it null.
  struct Case {
    const char* name;
    Made made;
    const char* change;   // after the small history is made
    const char* message;
  };
  const std::string text = "this is not a database\n";
  for (const Case& c :
       {Case{"text.his", Made::kText, nullptr, "файл не является базой данных истории (SQLite): "},
        Case{"other.his", Made::kOtherTables, nullptr, "в базе данных истории нет таблицы params"},
        Case{"noparams.his", Made::kTinyChanged, "DROP TABLE params;",
             "в базе данных истории нет таблицы params"},
        Case{"nodictionary.his", Made::kTinyChanged, "DROP TABLE params_dictionary;",
             "в базе данных истории нет таблицы params_dictionary"},
        Case{"notime.his", Made::kTinyChanged, "ALTER TABLE params DROP COLUMN DTime;",
             "в таблице params нет столбца DTime"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    switch (c.made) {
      case Made::kText:
        // Binary mode keeps the newline a single byte on every platform, which the byte comparison
        // below relies on.
        std::ofstream(path, std::ios::binary) << text;
        break;
      case Made::kOtherTables:
        sql::Connection(path).Exec("CREATE TABLE other(x);");
        break;
      case Made::kTinyChanged:
        testing::MakeTinyHistory(path);
        sql::Connection(path).Exec(c.change);
        break;
    }
    try {
      History h(path, c.name);
      // FAIL records the failure and returns from the test, so the cases after an accepted file
      // are not run.
      FAIL() << "opened";
    } catch (const Error& e) {
      // With 0 as its position, rfind can match only at the start, so this is a prefix test. The
      // message for the text file ends in a colon, and the detail that follows it is left
      // unchecked.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    if (c.made == Made::kText) {
      EXPECT_EQ(histconv::testing::ReadFileBytes(path), text) << "a file refused is left as it was";
    }
  }
}

// A generated history with an item that names nothing, columns without numbers and a record
// without a time: each is shown as such, and the history stays as it was.
TEST(ViewerHistory, BrokenItemsAndColumnsAreShownAsSuch) {
  histconv::testing::TempDir dir;
  const std::string his =
      histconv::testing::CopyHistory(histconv::testing::PlainGeneratedHistory(), dir.path());
  sql::Connection(his).Exec(
      "INSERT INTO chart (id_chart_list, dic, id_dictionary) VALUES (1, 1, 9999);"
      "UPDATE params SET p3 = NULL; UPDATE params SET p4 = 'n/a';"
      "UPDATE params SET DTime = 'broken' WHERE ID = 5;");
  // Read after the changes above, so the comparison at the end covers only what the history itself
  // does to the file, its closing included.
  const std::string before = histconv::testing::ReadFileBytes(his);
  {
    History h(his, "plain.his");
    const json& meta = h.Meta();
    EXPECT_EQ(meta["header"]["records"], 2999) << "the row without a time is left out";
    EXPECT_EQ(meta["charts"][0]["items"].size(), 4u) << "the item that names nothing is dropped";
    const std::string problems = meta["problems"].dump();
    EXPECT_NE(problems.find("9999"), std::string::npos) << problems;
    EXPECT_NE(problems.find("без читаемого времени"), std::string::npos) << problems;
    h.SetLoadWait(std::chrono::seconds(30));
    const json s = h.Series({"p2", "p3", "p4"}, *h.Whole(), 50);
    // An empty column and a column of text both give nulls in a series, while the grid below still
    // shows the text of the cell.
    for (const char* key : {"p3", "p4"}) {
      for (const json& value : s["params"]["series"][key]) EXPECT_TRUE(value.is_null()) << key;
    }
    EXPECT_TRUE(s["params"]["series"]["p2"][0].is_number());
    const json grid = h.GridPage(*h.Whole(), 0, 3);
    EXPECT_EQ(grid["rows"][0]["cells"][8], "n/a") << grid["rows"][0];
  }
  // Compared inside EXPECT_TRUE, so a mismatch does not print both files in full.
  EXPECT_TRUE(histconv::testing::ReadFileBytes(his) == before);
}

TEST(ViewerHistory, SeriesRequestsNameKnownItems) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  History h(path, "h.his");
  const Window whole = *h.Whole();
  json s = h.Series({"p2", "p3"}, Window{kFirst + 60, kFirst + 120}, 10);
  // Both ends of a window belong to it: the records at 60 and at 120 seconds are returned. As the
  // whole answer is compared, this also shows that it has no errorHistory member when no such key
  // is asked for.
  EXPECT_EQ(s, (json{{"from", kFirst + 60},
                     {"to", kFirst + 120},
                     {"params", {{"x", {kFirst + 60, kFirst + 120}},
                                 {"rows", 2},
                                 {"reduced", false},
                                 {"series", {{"p2", {11.0, 12.0}}, {"p3", {381.0, 382.0}}}}}}}));
  // p9 is in the dictionary but has no column, s2 is a setting and not a series, and e2 needs an
  // error history, which this file lacks. The others are not well-formed keys.
  for (const std::vector<std::string>& keys :
       std::vector<std::vector<std::string>>{{"p9"}, {"p2x"}, {"x"}, {""}, {"s2"}, {"e2"}}) {
    EXPECT_THROW(h.Series(keys, whole, 10), RequestError) << keys[0];
  }
  // The key and the window are good here, so it is the pixel count, and then the length of the key
  // list, that is refused.
  EXPECT_THROW(h.Series({"p2"}, whole, 0), RequestError);
  EXPECT_THROW(h.Series({"p2"}, whole, 20001), RequestError);
  EXPECT_THROW(h.Series(std::vector<std::string>(257, "p2"), whole, 10), RequestError);
}

// The rows of a table read whole, straight from the database, as the reference the viewer's
// answers must equal.
struct FullRead {
  // Ascending, as the binary searches in Expected need; values[k][i] belongs to times[i].
  std::vector<int64_t> times;
  std::vector<std::vector<double>> values;   // per column
};

// Rows without a readable time are skipped, the rest sorted by time and then split into columns.
// DTime is column 0 of the statement, so columns[k] is read at k + 1.
FullRead ReadWhole(const std::string& path, const std::string& table,
                   const std::vector<std::string>& columns) {
  sql::Connection db(path);
  std::string sql = "SELECT DTime";
  for (const auto& c : columns) sql += ", " + c;
  sql::Statement s = db.Prepare(sql + " FROM " + table + " ORDER BY rowid;");
  FullRead out;
  out.values.resize(columns.size());
  std::vector<std::pair<int64_t, std::vector<double>>> rows;
  while (s.Step()) {
    auto t = CellTime(s.ColumnTextView(0));
    if (!t) continue;
    std::vector<double> v;
    for (size_t k = 0; k < columns.size(); ++k) v.push_back(CellNumber(s, static_cast<int>(k) + 1));
    rows.emplace_back(*t, std::move(v));
  }
  // The sort must be stable: records of equal time keep the order of their rowids, and another
  // order would change the values compared.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [t, v] : rows) {
    out.times.push_back(t);
    for (size_t k = 0; k < v.size(); ++k) out.values[k].push_back(v[k]);
  }
  return out;
}

// The two searches turn a window with both ends included into a half-open range of indexes. With
// times 0, 60, 120 and the window 60 to 120, begin is 1 and end is 3, so rows is 2, counted before
// the reduction.
json Expected(const FullRead& f, const std::vector<std::string>& keys, Window w, int pixels) {
  auto begin = static_cast<size_t>(std::lower_bound(f.times.begin(), f.times.end(), w.from) - f.times.begin());
  auto end = static_cast<size_t>(std::upper_bound(f.times.begin(), f.times.end(), w.to) - f.times.begin());
  std::vector<const std::vector<double>*> series;
  for (const auto& v : f.values) series.push_back(&v);
  const Reduction r = ReduceMinMax(f.times, begin, end, series, w.from, w.to, pixels);
  json set{{"x", r.x}, {"rows", end - begin}, {"reduced", r.reduced}, {"series", json::object()}};
  for (size_t k = 0; k < keys.size(); ++k) {
    json values = json::array();
    // Nulls compare equal, where two NaN values would not.
    for (double v : r.y[k]) values.push_back(NumberOrNull(v));
    set["series"][keys[k]] = std::move(values);
  }
  return set;
}

// The series of the parameters and of the error history, answered from the columns' files
// and their summaries (whole history, wide windows) or read alone (narrow windows), equal
// what a full read of the tables gives: cells without a number, texts, rows without a time
// and rows recorded out of time order included; and histories of no and of one record.
TEST(ViewerHistory, SeriesEqualAFullReadOfTheTables) {
  struct Shape { const char* name; int rows; bool outOfOrder; };
  for (const Shape shape : {Shape{"20000 records", 20000, false}, Shape{"out of time order", 5000, true},
                            Shape{"one record", 1, false}, Shape{"no record", 0, false}}) {
    SCOPED_TRACE(shape.name);
    histconv::testing::TempDir dir;
    const std::string path = dir.File("h.his");
    testing::MakeTinyHistory(path);
    {
      sql::Connection db(path);
      // The rows that follow start from a seed guarded by 0 < rows, so a count of 0 inserts
      // nothing. The integer division i / 3000 adds a day after each 3000 records. For i = 1, p2
      // is 7919 % 1000 - 500.25 = 418.75; rows 700 to 799 are a whole run without numbers. The
      // spikes of p3 are single records, at i = 0, 4001, 8002 and so on, which a reduction must
      // not lose.
      db.Exec("DELETE FROM params;");
      // A minute a record with gaps; p2 with empty and text cells, p3 a saw with spikes.
      db.Exec("WITH RECURSIVE n(i) AS (SELECT 0 WHERE 0 < " + std::to_string(shape.rows) +
              " UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(shape.rows) + ") INSERT INTO params (DTime, ID_Events, ID_Defenses, p1, p2, p3) "
              "SELECT strftime('%Y.%m.%d %H:%M:%S', 1477353600 + i * 60 + (i / 3000) * 86400, 'unixepoch'), "
              "0, 0, 1, CASE WHEN i % 11 = 0 THEN NULL WHEN i % 13 = 0 THEN 'n/a' WHEN i / 100 % 50 = 7 THEN NULL "
              "ELSE (i * 7919) % 1000 - 500.25 END, CASE WHEN i % 4001 = 0 THEN 1e9 ELSE i % 317 END FROM n;");
      db.Exec("UPDATE params SET DTime = 'broken' WHERE ID % 997 = 5;");
      // The moved stretch lands on minutes that earlier records already hold, so the table has
      // equal times as well as times out of order.
      if (shape.outOfOrder) {
        // The clock set back by an hour for a stretch of records.
        db.Exec("UPDATE params SET DTime = strftime('%Y.%m.%d %H:%M:%S', 1477353600 + (ID - 1) * 60 - 3600, "
                "'unixepoch') WHERE ID BETWEEN 2000 AND 2500;");
      }
      db.Exec("CREATE TABLE erhist (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, \"DTime\" TEXT, p2 REAL, p3 REAL);");
      // One row for four records, by integer division, so a single record gives 0 rows and an
      // empty erhist. The extra 30 seconds keep these times off the whole minutes of params.
      db.Exec("WITH RECURSIVE n(i) AS (SELECT 0 WHERE 0 < " + std::to_string(shape.rows / 4) +
              " UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(shape.rows / 4) + ") INSERT INTO erhist (DTime, p2, p3) "
              "SELECT strftime('%Y.%m.%d %H:%M:%S', 1477353600 + i * 240 + 30, 'unixepoch'), "
              "CASE WHEN i % 5 = 0 THEN NULL ELSE i % 91 END, -i FROM n;");
    }
    // The connection that wrote the tables closed with the block above, so the reference and both
    // histories read the finished data.
    const FullRead params = ReadWhole(path, "params", {"p2", "p3"});
    const FullRead erhist = ReadWhole(path, "erhist", {"p2", "p3"});
    History history(path, "h.his");
    History writing(path, "h.his");   // every window through the columns' files
    writing.SetWindowRows(0);
    // Without records Whole gives nothing and must not be dereferenced, and even a known key is
    // refused.
    if (shape.rows == 0) {
      EXPECT_FALSE(history.Whole());
      EXPECT_THROW(history.Series({"p2"}, Window{0, 0}, 100), RequestError);
      continue;
    }
    const Window whole = *history.Whole();
    // The second window is a single instant, the time of the first record.
    std::vector<Window> windows = {whole, Window{whole.from, whole.from}};
    if (shape.rows > 1) {
      const int64_t span = whole.to - whole.from;
      windows.push_back(Window{whole.from + span / 3, whole.from + span / 3 + 3600});          // narrow
      windows.push_back(Window{whole.from + span / 7, whole.from + span / 7 + span / 2});      // wide
      // Starts 17 seconds past a minute, so between records. Its 20000 minutes run past the end of
      // the history of 5000 records.
      windows.push_back(Window{whole.from + 1234 * 60 + 17, whole.from + 1234 * 60 + 17 + 20000 * 60});
    }
    for (const Window w : windows) {
      for (const int pixels : {1, 300, 1300, 4096}) {
        SCOPED_TRACE(std::to_string(w.from - whole.from) + " .. " + std::to_string(w.to - whole.from) +
                     " at " + std::to_string(pixels));
        for (History* h : {&history, &writing}) {
          // An error history without rows is none (one record of params has none here).
          const bool errors = !erhist.times.empty();
          // Keys of an error history that is not there are refused, so they are asked for only
          // when erhist has rows.
          const json got = h->Series(errors ? std::vector<std::string>{"p2", "p3", "e2", "e3"}
                                            : std::vector<std::string>{"p2", "p3"},
                                     w, pixels);
          // The reference is cut by the bounds in the answer, because a window reaching past the
          // history comes back shortened and the reduction depends on both ends.
          const Window asked{got["from"], got["to"]};   // within the history
          EXPECT_EQ(got["params"], Expected(params, {"p2", "p3"}, asked, pixels));
          if (errors) {
            EXPECT_EQ(got["errorHistory"], Expected(erhist, {"e2", "e3"}, asked, pixels));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace histconv::view
