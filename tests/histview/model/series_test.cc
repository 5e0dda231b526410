#include "histview/model/series.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "db/sqlite.h"
#include "histgen/binary_histories.h"
#include "histgen/model.h"
#include "histview/model/history.h"
#include "support/generated_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

using nlohmann::json;
using histconv::testing::CopyHistory;
using histconv::testing::PlainGeneratedHistory;

// A history whose series requests wait for the columns written for their first use, however
// slow the machine (or wine): the answers while they are on their way have a test of their
// own. windowRows: as History::SetWindowRows (0: every window writes the whole columns).
std::unique_ptr<History> Open(const std::string& his, size_t windowRows = 10000) {
  auto h = std::make_unique<History>(his, "h.his");
  h->SetLoadWait(std::chrono::seconds(30));
  h->SetWindowRows(windowRows);
  return h;
}

// The smallest and largest number of a series.
std::pair<double, double> Extremes(const json& values) {
  double lo = INFINITY, hi = -INFINITY;
  for (const json& x : values) {
    if (x.is_number()) lo = std::min(lo, x.get<double>()), hi = std::max(hi, x.get<double>());
  }
  return {lo, hi};
}

// The text of the RequestError a request is refused with; empty when it is served.
template <typename Request>
std::string Refusal(Request request) {
  try {
    request();
  } catch (const RequestError& e) {
    return e.what();
  }
  return "";
}

TEST(ViewerSeries, ReducedPerPixelTheyKeepTheirExtremesAndWindowsAreCutToTheHistory) {
  auto h = Open(PlainGeneratedHistory());
  const Window whole = *h->Whole();
  const int64_t from = whole.from;
  const json full = h->Series({"p2"}, whole, 2000);
  ASSERT_EQ(full["params"]["x"].size(), 3000u) << "3000 rows fit into 2 x 2000 points";
  const json reduced = h->Series({"p2"}, whole, 100);
  EXPECT_LE(reduced["params"]["x"].size(), 200u);
  EXPECT_TRUE(reduced["params"]["reduced"]);
  EXPECT_EQ(Extremes(reduced["params"]["series"]["p2"]), Extremes(full["params"]["series"]["p2"]));
  // A window of three records gives those three.
  const json three = h->Series({"p2"}, Window{from + 600, from + 720}, 1000);
  ASSERT_EQ(three["params"]["x"].size(), 3u);
  EXPECT_EQ(three["params"]["x"][0], from + 600);
  EXPECT_EQ(three["params"]["series"]["p2"][1], full["params"]["series"]["p2"][11]);
  // A window reaching beyond the history is cut to it.
  const json cut = h->Series({"p2"}, Window{from - 86400, from + 60}, 1000);
  EXPECT_EQ(cut["from"], from);
  EXPECT_EQ(cut["params"]["x"].size(), 2u);
}

// Requests the model refuses, each with the reason a user can read.
TEST(ViewerSeries, RefusedRequestsSayWhy) {
  auto h = Open(PlainGeneratedHistory());
  const Window whole = *h->Whole();
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    Window window;
    int pixels;
    const char* says;
  };
  for (const Case& c : {
           Case{"outside the history", {"p2"}, {whole.to + 60, whole.to + 600}, 1000, "вне истории"},
           Case{"ending before it begins", {"p2"}, {whole.to, whole.from}, 1000,
                "начало окна позже его конца"},
           Case{"an unknown parameter", {"p9999"}, whole, 1000, "неизвестный ряд p9999"},
           Case{"SQL for a key", {"x'); DROP TABLE params;--"}, whole, 1000, "неизвестный ряд"},
           Case{"more points than a screen", {"p2", "p3"}, whole, 100000, "точек"},
           Case{"far more points", {"p2", "p3"}, whole, 1000000000, "точек"},
           Case{"an error history the history lacks", {"p2", "e2"}, whole, 1000, "erhist"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(Refusal([&] { h->Series(c.keys, c.window, c.pixels); }).find(c.says),
              std::string::npos);
  }
}

// The merged rows of the error history are a second set of series on their own time axis:
// the parameters of the first record, carried forward change by change.
TEST(ViewerSeries, TheErrorHistoryIsASecondSetOverTheParameters) {
  const histgen::Options o = histconv::testing::ErrorHistoryOptions();
  const histgen::Model model = histgen::BuildModel(o);
  const std::vector<histgen::ErhistChange> changes = histgen::ErhistChanges(model, o);
  ASSERT_EQ(changes.size(), 40u);
  auto h = Open(histconv::testing::ErrorGeneratedHistory());
  const int64_t from = h->Whole()->from;

  const std::vector<int> ids = {2, 3, 5, 12};
  std::vector<std::string> keys = {"p2"};
  for (int id : ids) keys.push_back("e" + std::to_string(id));
  const json first = h->Series({"p2", "p3", "p5", "p12"}, Window{from, from}, 1000);
  std::map<int, double> state;
  for (int id : ids) state[id] = first["params"]["series"]["p" + std::to_string(id)][0];
  const json all = h->Series(keys, *h->Whole(), 1000);
  const json& eh = all["errorHistory"];
  ASSERT_EQ(eh["x"].size(), 40u) << eh;
  EXPECT_EQ(eh["rows"], 40);
  EXPECT_FALSE(eh["reduced"]);
  EXPECT_EQ(all["params"]["x"].size(), 600u) << "the parameters keep their own time axis";
  for (size_t k = 0; k < changes.size(); ++k) {
    const histgen::ErhistChange& c = changes[k];
    SCOPED_TRACE("change " + std::to_string(k + 1) + " of p" + std::to_string(c.id));
    EXPECT_EQ(eh["x"][k], c.time);
    if (state.count(c.id)) {
      state[c.id] = c.raw / static_cast<double>(histgen::Pow10(model.params[c.id - 1].degree));
    }
    for (int id : ids) {
      const json& value = eh["series"]["e" + std::to_string(id)][k];
      ASSERT_TRUE(value.is_number()) << "e" << id;
      EXPECT_DOUBLE_EQ(value.get<double>(), state[id]) << "e" << id;
    }
  }

  // The same from the whole columns written to the scratch folder.
  auto writing = Open(histconv::testing::ErrorGeneratedHistory(), 0);
  EXPECT_EQ(writing->Series(keys, *h->Whole(), 1000), all);
  EXPECT_EQ(writing->Series({"e3"}, *h->Whole(), 4), h->Series({"e3"}, *h->Whole(), 4));

  // A window: the changes inside it; reduced to few points, the extremes stay.
  const json part = h->Series({"e2"}, Window{changes[10].time, changes[20].time}, 1000);
  ASSERT_EQ(part["errorHistory"]["x"].size(), 11u);
  EXPECT_EQ(part["errorHistory"]["series"]["e2"][0], eh["series"]["e2"][10]);
  const json reduced = h->Series({"e3"}, *h->Whole(), 4);
  EXPECT_TRUE(reduced["errorHistory"]["reduced"]);
  EXPECT_LE(reduced["errorHistory"]["x"].size(), 8u);
  EXPECT_EQ(Extremes(reduced["errorHistory"]["series"]["e3"]), Extremes(eh["series"]["e3"]));
  // Before the first change the window holds parameter rows but no merged row.
  const json before = h->Series({"p2", "e2"}, Window{from, from}, 1000);
  EXPECT_EQ(before["params"]["x"].size(), 1u);
  EXPECT_EQ(before["errorHistory"]["x"].size(), 0u);
  EXPECT_NE(Refusal([&] { h->Series({"e9999"}, *h->Whole(), 1000); }).find("неизвестный ряд"),
            std::string::npos);
}

// Series the opening pass did not write (in no chart or bookmark group): narrow windows are
// read alone, by row id, and give what the whole column, once written, gives.
TEST(ViewerSeries, NarrowWindowsOfOtherSeriesAreReadAloneAndAgreeWithTheWrittenColumn) {
  histconv::testing::TempDir dir;
  const std::string his = CopyHistory(PlainGeneratedHistory(), dir.path());
  sql::Connection(his).Exec("UPDATE params SET DTime = 'broken' WHERE ID = 5;");
  std::vector<double> expected;   // p15 of the first 30 records with a time
  {
    sql::Connection db(his);
    sql::Statement s = db.Prepare("SELECT p15 FROM params WHERE ID <= 31 AND ID != 5 ORDER BY ID;");
    while (s.Step()) expected.push_back(s.ColumnDouble(0));
  }
  auto alone = Open(his);
  auto writing = Open(his, 0);   // every window writes the whole column
  const size_t writtenAtStart = alone->LoadedColumns();
  const int64_t from = alone->Whole()->from;
  const json first = alone->Series({"p15", "p2"}, Window{from, from + 30 * 60}, 1000);
  ASSERT_EQ(first["params"]["x"].size(), 30u) << "31 minutes less the record without a time";
  EXPECT_EQ(first["params"]["x"][4], from + 5 * 60);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(first["params"]["series"]["p15"][i], expected[i]) << i;
  }
  struct Case { int64_t from, to; int points; };
  for (const Case c : {Case{0, 30 * 60, 1000}, Case{3 * 60, 7 * 60, 1000}, Case{0, 2999 * 60, 50},
                       Case{100 * 60, 2000 * 60, 300}, Case{600, 600, 10}}) {
    SCOPED_TRACE(std::to_string(c.from / 60) + " .. " + std::to_string(c.to / 60));
    const std::vector<std::string> keys = {"p15", "p2", "p16"};
    const Window w{from + c.from, from + c.to};
    EXPECT_EQ(alone->Series(keys, w, c.points), writing->Series(keys, w, c.points));
  }
  EXPECT_EQ(alone->LoadedColumns(), writtenAtStart) << "no column was written";
  EXPECT_EQ(writing->LoadedColumns(), writtenAtStart + 2);
}

// Rows recorded out of time order: every series, whether written by the opening pass (the
// charts' and bookmarks' parameters) or on first use (any other), follows the times.
TEST(ViewerSeries, RowsOutOfTimeOrderAreShownInTimeOrder) {
  histconv::testing::TempDir dir;
  const std::string his = CopyHistory(PlainGeneratedHistory(), dir.path());
  histconv::testing::SwapRecordTimes(his);
  std::map<std::string, std::map<int, double>> expected;   // DTime -> id -> value
  std::vector<std::string> times;
  {
    sql::Connection db(his);
    sql::Statement s = db.Prepare("SELECT DTime, p2, p15 FROM params WHERE ID <= 40 ORDER BY DTime;");
    while (s.Step()) {
      times.push_back(s.CellText(0));
      expected[s.CellText(0)] = {{2, s.ColumnDouble(1)}, {15, s.ColumnDouble(2)}};
    }
  }
  ASSERT_EQ(times.size(), 40u);
  auto h = Open(his);
  const int64_t from = h->Whole()->from;
  ASSERT_EQ(h->Meta()["charts"][0]["items"][0]["key"], "p2") << "p2 is written by the opening pass";
  const json s = h->Series({"p2", "p15"}, Window{from, from + 39 * 60}, 1000);
  ASSERT_EQ(s["params"]["x"].size(), 40u);
  for (size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(times[i]);
    EXPECT_EQ(s["params"]["x"][i], from + static_cast<int64_t>(i) * 60);
    EXPECT_EQ(s["params"]["series"]["p2"][i], expected[times[i]][2]);
    EXPECT_EQ(s["params"]["series"]["p15"][i], expected[times[i]][15]);
  }
}

// Columns written for a request and let go at once (no disk budget) give what the columns
// kept give.
TEST(ViewerSeries, ColumnsWrittenForEveryRequestGiveTheSameSeries) {
  auto kept = Open(PlainGeneratedHistory(), 0);
  auto letGo = Open(PlainGeneratedHistory(), 0);
  letGo->SetCacheBudget(0);   // nothing stays between requests
  const Window whole = *kept->Whole();
  const std::vector<std::string> keys = {"p2", "p15", "p3", "p16", "p17", "p2"};
  const json a = kept->Series(keys, whole, 300);
  EXPECT_EQ(letGo->Series(keys, whole, 300), a);
  EXPECT_EQ(letGo->Series({"p15", "p16"}, whole, 5000), kept->Series({"p15", "p16"}, whole, 5000));
  EXPECT_FALSE(a["params"]["series"]["p16"][0].is_null());
}

// A parameter's first use over the whole history writes its column behind the request: the
// answer names it with the progress and holds the series written already, and the same
// request asked again gives what a history that waited gives.
TEST(ViewerSeries, AColumnOnItsWayIsNamedWithItsProgressUntilItIsWritten) {
  auto waited = Open(PlainGeneratedHistory(), 0);
  auto asked = Open(PlainGeneratedHistory(), 0);
  asked->SetLoadWait(std::chrono::milliseconds(0));
  const Window whole = *waited->Whole();
  // p2 is in a chart (written by the opening pass), p15 and p16 in none.
  const std::vector<std::string> keys = {"p2", "p15", "p16"};
  const json expected = waited->Series(keys, whole, 300);
  ASSERT_FALSE(expected.contains("loading"));
  const json first = asked->Series(keys, whole, 300);
  ASSERT_TRUE(first.contains("loading")) << first.dump().substr(0, 300);
  EXPECT_EQ(first["loading"]["keys"], json::array({"p15", "p16"}));
  EXPECT_EQ(first["loading"]["stageText"], "Загрузка параметров");
  EXPECT_EQ(first["loading"]["total"], 3000) << "one pass over the 3000 records";
  EXPECT_LE(first["loading"]["done"].get<int>(), 3000);
  // The series written already come meanwhile.
  EXPECT_EQ(first["params"]["x"], expected["params"]["x"]);
  EXPECT_EQ(first["params"]["series"], json({{"p2", expected["params"]["series"]["p2"]}}));
  json got;
  for (int i = 0; i < 3000; ++i) {
    got = asked->Series(keys, whole, 300);
    if (!got.contains("loading")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(got, expected);
  // A narrow window of a column not written is read at once.
  auto narrow = Open(PlainGeneratedHistory());
  narrow->SetLoadWait(std::chrono::milliseconds(0));
  const json few = narrow->Series({"p17"}, Window{whole.from, whole.from + 3600}, 300);
  EXPECT_FALSE(few.contains("loading"));
  EXPECT_EQ(few["params"]["rows"], 61);
}

}  // namespace
}  // namespace histconv::view
