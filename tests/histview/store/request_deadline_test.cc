#include "histview/store/request_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "db/sqlite.h"
#include "histview/store/column_cache.h"
#include "histview/store/column_reader.h"
#include "histview/store/time_index.h"
#include "support/viewer_tiny_history.h"
#include "support/test_env.h"
#include "text/path_style.h"

namespace histconv::view {
namespace {

using namespace std::chrono_literals;

TEST(RequestDeadline, PassedDeadlineStopsThisThreadOnly) {
  RequestDeadline::Check();   // no deadline: nothing happens
  RequestDeadline::Start(0ms);
  try {
    RequestDeadline::Check();
    FAIL() << "a passed deadline did not stop";
  } catch (const RequestTimeout& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("не уложился в 0 с"), std::string::npos) << text;
  }
  // Another thread serves another request.
  std::thread other([] { EXPECT_NO_THROW(RequestDeadline::Check()); });
  other.join();
  RequestDeadline::Start(2000ms);
  EXPECT_NO_THROW(RequestDeadline::Check());
  RequestDeadline::Start(0ms);
  RequestDeadline::Clear();
  EXPECT_NO_THROW(RequestDeadline::Check());
}

TEST(RequestDeadline, TickerChecksOnceInSoManyCalls) {
  RequestDeadline::Start(0ms);
  DeadlineTicker ticker(3);
  EXPECT_NO_THROW(ticker.Tick());
  EXPECT_NO_THROW(ticker.Tick());
  EXPECT_THROW(ticker.Tick(), RequestTimeout);
  RequestDeadline::Clear();
}

// A whole-column load is finished and kept even when its request runs out of time: it
// serves every later request, so giving it up would only make the next request begin it
// again (and a history too long to read within the deadline could never be drawn).
TEST(RequestDeadline, AWholeColumnLoadIsFinishedAndKept) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  sql::Connection(path).Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO params (DTime, ID_Events, KOD_KSU, KOD_PUPCH, ID_Defenses, p1, p2, p3) "
      "SELECT strftime('%Y.%m.%d %H:%M:%S', '2016-10-26', '+' || i || ' minutes'), 0, 0, 0, 0, "
      "150401100, i, i FROM n;");
  sql::Connection db(path);
  const TimeIndex index = ReadParamsIndex(db, {}, nullptr).index;
  ColumnCache cache(Env::Default(), path, dir.path() + kPathSeparator);
  RequestDeadline::Start(0ms);
  auto columns = cache.Columns("params", index, {2, 3});
  RequestDeadline::Clear();
  ASSERT_EQ(columns.size(), 2u);
  ASSERT_EQ(columns[1]->Rows(), 20006u);
  EXPECT_EQ(ColumnReader(columns[1]).Values(20005, 20006), std::vector<double>{20000});
  EXPECT_EQ(cache.Size(), 2u);
}

}  // namespace
}  // namespace histconv::view
