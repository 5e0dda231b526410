/*
 * Checks the pages of a history that are served piece by piece: markers, grid rows and setting
 * changes. The fixture's Read loads the dictionaries, the time index and the grid's column ids of
 * a tiny history, and the page functions then work from these and the file's path. The later tests
 * ask a History for the same pages on generated data of 3000 records. Throughout, total counts
 * what the request could reach, not what the page holds, and a bad offset, limit or window throws
 * RequestError.
 */
#include "histview/model/pages.h"

#include <gtest/gtest.h>

#include "histview/model/dictionaries.h"
#include "histview/model/history.h"
#include "histview/model/layout.h"
#include "histview/store/tables.h"
#include "support/viewer_tiny_history.h"
#include "support/generated_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

using nlohmann::json;

// Seconds since 1970, as 17099 whole days. The product is 1477353600, which still fits a 32-bit
// int, the type it is computed in.
constexpr int64_t kFirst = 17099 * 86400;   // 2016.10.25 00:00:00

class ViewerPages : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeTinyHistory(path); }
  // Call this before Grid or any use of the members below, and again after changing the file,
  // since they keep what the last call read. The dictionaries come before the layout, which is
  // read with their help. An empty change reads the history as it stands.
  void Read(const std::string& change = "") {
    if (!change.empty()) sql::Connection(path).Exec(change);
    sql::Connection db = OpenHistory(path, sql::Connection::Access::kScan);
    dictionaries = ReadDictionaries(db);
    params = ReadParamsIndex(db, {}, 0);
    gridIds = ReadLayout(db, dictionaries).gridIds;
  }
  json Grid(Window window, int64_t offset, int limit) {
    return GridPageJson(GridSources{path, params.index, dictionaries, gridIds}, window, offset,
                        limit);
  }
  // dir must stay declared before path: members are initialized in the order of declaration, and
  // path is made from dir.
  histconv::testing::TempDir dir;
  std::string path = dir.File("h.his");
  Dictionaries dictionaries;
  ParamsIndex params;
  std::vector<int64_t> gridIds;
};

TEST_F(ViewerPages, MarkersNameTheirCodesAndAreSpreadOverTheWindow) {
  // Record 6 gets an event code the dictionary has no title for, and a protection code it does
  // have. The marker's title therefore falls back to the number for the first and names the
  // second, joined by a semicolon.
  Read("UPDATE params SET ID_Events = 99, ID_Defenses = 7 WHERE ID = 6;");
  const std::optional<Window> whole = Whole(params.index);
  json all = MarkersJson(params.markers, dictionaries, whole, *whole, 10);
  EXPECT_EQ(all["total"], 3);
  ASSERT_EQ(all["markers"].size(), 3u);
  EXPECT_EQ(all["markers"][0], (json{{"t", kFirst + 120}, {"time", "2016.10.25 00:02:00"},
                                     {"event", 2}, {"title", "Останов"}}));
  EXPECT_EQ(all["markers"][1]["title"], "защита: Перегрузка");
  EXPECT_FALSE(all["markers"][1].contains("event"));
  EXPECT_EQ(all["markers"][2]["title"], "событие 99; защита: Перегрузка");

  // Of the markers at 120, 240 and 300 seconds only the first lies in this window, so total
  // follows the window. A limit of 0 gives an empty list, but a window starting after the last
  // record is refused.
  EXPECT_EQ(MarkersJson(params.markers, dictionaries, whole, Window{kFirst, kFirst + 200}, 10)["total"], 1);
  EXPECT_EQ(MarkersJson(params.markers, dictionaries, whole, *whole, 0)["markers"].size(), 0u);
  EXPECT_THROW(MarkersJson(params.markers, dictionaries, whole, Window{kFirst + 400, kFirst + 500}, 1),
               RequestError);

  // Ten markers, three shown: the first of each third.
  std::vector<Marker> many;
  for (int k = 0; k < 10; ++k) many.push_back(Marker{kFirst + k, k + 1, 0});
  // The ten markers are cut at 0, 10/3 = 3 and 20/3 = 6 in whole numbers, and those indices hold
  // events 1, 4 and 7.
  json three = MarkersJson(many, dictionaries, whole, *whole, 3);
  EXPECT_EQ(three["total"], 10);
  ASSERT_EQ(three["markers"].size(), 3u);
  EXPECT_EQ(three["markers"][0]["event"], 1);
  EXPECT_EQ(three["markers"][1]["event"], 4);
  EXPECT_EQ(three["markers"][2]["event"], 7);
}

TEST_F(ViewerPages, GridRowsWithTextsForTheirCodes) {
  Read("UPDATE params SET p3 = 'n/a' WHERE ID = 2; UPDATE params SET DTime = 'x' WHERE ID = 4;");
  // Record 4 loses its time, so five of the six records remain. Skipping one and taking three
  // gives records 2, 3 and 5, at 60, 120 and 240 seconds.
  json page = Grid(*Whole(params.index), 1, 3);
  EXPECT_EQ(page["total"], 5);
  EXPECT_EQ(page["offset"], 1);
  ASSERT_EQ(page["columns"].size(), 7u);
  EXPECT_EQ(page["columns"][4]["title"], "Состояние ПУПЧ");
  EXPECT_EQ(page["columns"][5], (json{{"key", "p3"}, {"title", "U"}, {"units", "В"}}));
  // Parameter columns follow the layout's order, not their numbers: p3 stands before p2.
  EXPECT_EQ(page["columns"][6]["key"], "p2");
  ASSERT_EQ(page["rows"].size(), 3u);
  EXPECT_EQ(page["rows"][0], (json{{"t", kFirst + 60},
                                   {"cells", {"2016.10.25 00:01:00", "", "", "Готов, Работа", "0",
                                              "n/a", "11"}}}));
  EXPECT_EQ(page["rows"][1]["cells"][1], "Останов");
  EXPECT_EQ(page["rows"][1]["cells"][3], "Работа");
  EXPECT_EQ(page["rows"][2]["t"], kFirst + 240) << "the row without a time is left out";
  EXPECT_EQ(page["rows"][2]["cells"][2], "Перегрузка");
  EXPECT_EQ(page["rows"][2]["cells"][3], "");

  // Both ends of a window belong to it, so a window of a single instant finds its record.
  EXPECT_EQ(Grid(Window{kFirst + 60, kFirst + 60}, 0, 10)["rows"].size(), 1u);
  EXPECT_EQ(Grid(*Whole(params.index), 5, 10)["rows"].size(), 0u) << "past the end";
  // A negative offset and limits outside 1 to 1000 are refused, while an offset at the end, as
  // above, gives an empty page.
  for (const auto& [offset, limit] : {std::pair<int64_t, int>{-1, 1}, {0, 0}, {0, 1001}}) {
    EXPECT_THROW(Grid(*Whole(params.index), offset, limit), RequestError) << offset << " " << limit;
  }
}

TEST_F(ViewerPages, EachSettingsRowWithWhatItChanged) {
  Read();
  json page = SettingChangesJson(path, dictionaries, 0, 10);
  EXPECT_EQ(page["total"], 3);
  ASSERT_EQ(page["rows"].size(), 3u);
  // The first row: the change it records itself.
  EXPECT_EQ(page["rows"][0]["changes"],
            json::array({json{{"key", "s2"}, {"title", "Режим"}, {"units", ""}, {"from", 0.0},
                              {"to", 1.0}, {"fromText", "0"}, {"toText", "Ручной (1)"}}}));
  EXPECT_EQ(page["rows"][0]["n"], 1);
  EXPECT_EQ(page["rows"][0]["operator"], "1");
  EXPECT_EQ(page["rows"][0]["recorded"], "Режим");
  // Later rows: what differs from the row before.
  EXPECT_EQ(page["rows"][1]["changes"][0]["toText"], "Авто (2)");
  ASSERT_EQ(page["rows"][2]["changes"].size(), 1u);
  EXPECT_EQ(page["rows"][2]["changes"][0]["key"], "s4");
  EXPECT_EQ(page["rows"][2]["changes"][0]["to"], 79.4);
  EXPECT_EQ(page["rows"][2]["recorded"], "Месторождение");
  // A page further on compares its first row with the row before the page.
  json last = SettingChangesJson(path, dictionaries, 2, 1);
  ASSERT_EQ(last["rows"].size(), 1u);
  EXPECT_EQ(last["rows"][0], page["rows"][2]);
  // The offset equals the total: an empty page, not an error.
  EXPECT_EQ(SettingChangesJson(path, dictionaries, 3, 10)["rows"].size(), 0u);
  EXPECT_THROW(SettingChangesJson(path, dictionaries, -1, 10), RequestError);
  EXPECT_THROW(SettingChangesJson(path, dictionaries, 0, 0), RequestError);

  sql::Connection(path).Exec("DROP TABLE settings_dictionary;");
  // Reading again is needed because dictionaries still holds the settings dictionary read before
  // the drop. Without that dictionary the page is empty and its total 0, although the settings
  // rows are still in the file.
  Read();
  EXPECT_EQ(SettingChangesJson(path, dictionaries, 0, 10),
            (json{{"total", 0}, {"offset", 0}, {"rows", json::array()}}));
}

// The pages of a generated history: codes as texts in the grid (events, protections, status
// bits), markers named as their rows are, each settings row with what it changed.
TEST(ViewerPagesOfAGeneratedHistory, CodesAsTextsMarkersAsTheirRowsAndSettingChanges) {
  History h(histconv::testing::PlainGeneratedHistory(), "plain.his");
  const Window whole = *h.Whole();
  const json grid = h.GridPage(whole, 0, 1000);
  EXPECT_EQ(grid["total"], 3000);
  ASSERT_EQ(grid["rows"].size(), 1000u);
  EXPECT_EQ(grid["columns"][0]["title"], "Время");
  for (const json& row : grid["rows"]) {
    const std::string event = row["cells"][1];
    // A code without a title would show its number, as "событие 99" does for a marker, so a digit
    // here means that a code was not turned into text.
    EXPECT_TRUE(event.empty() || event.find_first_of("0123456789") == std::string::npos) << event;
    EXPECT_NE(row["cells"][3].get<std::string>().find("КСУ"), std::string::npos);
  }
  // The row of a marker names its event with the dictionary's title.
  const json markers = h.Markers(whole, 20);
  ASSERT_FALSE(markers["markers"].empty());
  for (const json& m : markers["markers"]) {
    // A marker may stand for a protection alone and then has no event key.
    if (!m.contains("event")) continue;
    const int64_t t = m["t"];
    const json row = h.GridPage(Window{t, t}, 0, 100);
    ASSERT_EQ(row["total"], 1);
    const std::string event = row["rows"][0]["cells"][1];
    // An empty event would pass the next check whatever the title, since it is a prefix of any
    // text. Only the beginning is compared there because a title may go on with the protection.
    EXPECT_FALSE(event.empty());
    EXPECT_EQ(event, m["title"].get<std::string>().substr(0, event.size()));
  }
  const json few = h.Markers(whole, 5);
  EXPECT_LE(few["markers"].size(), 5u);
  EXPECT_GT(few["total"].get<int>(), 0);
  EXPECT_FALSE(few["markers"][0]["title"].get<std::string>().empty());

  // Setting changes: each row names what changed.
  const json settings = h.SettingChanges(1, 29);
  // The page starts at offset 1, so its 29 rows are all but the first of 30, and each is compared
  // with the row before it.
  EXPECT_EQ(settings["total"], 30);
  ASSERT_EQ(settings["rows"].size(), 29u);
  for (const json& row : settings["rows"]) {
    ASSERT_EQ(row["changes"].size(), 1u) << row;
    EXPECT_NE(row["changes"][0]["from"], row["changes"][0]["to"]);
  }
}

// Rows recorded out of time order are listed in time order.
TEST(ViewerPagesOfAGeneratedHistory, RowsOutOfTimeOrderAreListedInTimeOrder) {
  histconv::testing::TempDir dir;
  // The times are swapped in a copy, which keeps the generated history as it is for the other
  // tests.
  const std::string his =
      histconv::testing::CopyHistory(histconv::testing::PlainGeneratedHistory(), dir.path());
  histconv::testing::SwapRecordTimes(his);
  std::vector<std::string> times;
  {
    sql::Connection db(his);
    // Sorting DTime as text gives time order because its parts run from year to second with
    // leading zeros. The comparison with the first 40 grid rows holds only while the swaps stay
    // within the first 40 records.
    sql::Statement s = db.Prepare("SELECT DTime FROM params WHERE ID <= 40 ORDER BY DTime;");
    while (s.Step()) times.push_back(s.CellText(0));
  }
  History h(his, "plain.his");
  const json grid = h.GridPage(*h.Whole(), 0, 40);
  ASSERT_EQ(grid["rows"].size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(grid["rows"][i]["cells"][0], times[i]);
}

}  // namespace
}  // namespace histconv::view
