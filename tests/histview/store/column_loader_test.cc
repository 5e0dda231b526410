// Columns written behind the requests that need them: a request that finds its columns on
// their way says how far they have come and gets them once they are written; a failed pass
// reaches a request and the next one tries again; stopping ends a pass under way and leaves
// no file behind.
#include "histview/store/column_loader.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/error.h"
#include "histview/store/column_reader.h"
#include "histview/store/tables.h"
#include "support/viewer_tiny_history.h"
#include "support/test_env.h"
#include "text/path_style.h"

namespace histconv::view {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Column files are created only while the test lets them (a pass waits at its first file
// until then), or refused.
class HeldEnv : public histconv::testing::TestEnv {
 public:
  StdioFile CreateOrTruncateFile(const std::string& path) override {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    if (refused_) throw FileError::FromErrno("не удается создать " + path, EACCES);
    return TestEnv::CreateOrTruncateFile(path);
  }
  void Hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    changed_.notify_all();
  }
  void Refuse(bool refused) {
    std::lock_guard lock(mutex_);
    refused_ = refused;
  }
  // Waits until a pass has come to its first file.
  void WaitForAPass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool refused_ = false;
  int arrived_ = 0;
};

class ViewerColumnLoader : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeTinyHistory(path); }
  TimeIndex Index() {
    sql::Connection db = OpenHistory(path, sql::Connection::Access::kScan);
    return ReadParamsIndex(db, {}, nullptr).index;
  }
  static std::vector<double> Values(const std::shared_ptr<const ColumnFile>& c) {
    return ColumnReader(c).Values(0, c->Rows());
  }
  std::vector<std::string> ColumnFiles() {
    std::vector<std::string> out;
    for (const std::string& name : env.ListFiles(dir.path())) {
      if (name.find("params_") != std::string::npos) out.push_back(name);
    }
    return out;
  }
  histconv::testing::TempDir dir;
  std::string path = dir.File("h.his");
  HeldEnv env;
};

TEST_F(ViewerColumnLoader, ARequestOnTheWayTellsHowFarItsPassesHaveCome) {
  const TimeIndex index = Index();
  ColumnCache cache(env, path, dir.path() + kPathSeparator);
  ColumnLoader loader(cache);
  env.Hold(true);
  ColumnLoader::Result first = loader.Get("params", index, {3}, milliseconds(0));
  ASSERT_EQ(first.columns.size(), 1u);
  EXPECT_EQ(first.columns[0], nullptr);
  EXPECT_EQ(first.loading, (std::vector<int64_t>{3}));
  env.WaitForAPass();
  // Under way: its own pass. Another column waits for the next pass, after this one.
  first = loader.Get("params", index, {3}, milliseconds(0));
  EXPECT_EQ(first.loading, (std::vector<int64_t>{3}));
  EXPECT_EQ(first.total, 6u);
  EXPECT_LE(first.done, first.total);
  const ColumnLoader::Result second = loader.Get("params", index, {2, 3}, milliseconds(0));
  EXPECT_EQ(second.loading, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(second.total, 12u) << "the pass under way and the next";
  EXPECT_TRUE(cache.Lookup("params", {2, 3})[0] == nullptr);

  env.Hold(false);
  // Written by two passes, one after the other: the request returns once both are done,
  // long before its wait is over.
  const auto start = std::chrono::steady_clock::now();
  const ColumnLoader::Result got = loader.Get("params", index, {2, 3, 2}, seconds(600));
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(60));
  ASSERT_EQ(got.columns.size(), 3u);
  EXPECT_TRUE(got.loading.empty());
  EXPECT_EQ(Values(got.columns[0])[0], 10.5);
  EXPECT_EQ(Values(got.columns[1])[5], 385);
  EXPECT_EQ(got.columns[2], got.columns[0]);
  EXPECT_EQ(cache.Lookup("params", {2, 3}), (std::vector<std::shared_ptr<const ColumnFile>>{
                                                 got.columns[0], got.columns[1]}))
      << "kept for later requests";
  // Kept columns come at once, without a pass.
  env.Hold(true);
  EXPECT_EQ(loader.Get("params", index, {3}, milliseconds(0)).columns[0], got.columns[1]);
  env.Hold(false);
}

TEST_F(ViewerColumnLoader, AFailedPassReachesARequestAndTheNextTriesAgain) {
  const TimeIndex index = Index();
  ColumnCache cache(env, path, dir.path() + kPathSeparator);
  ColumnLoader loader(cache);
  env.Refuse(true);
  try {
    loader.Get("params", index, {2}, seconds(60));
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("не удалось создать файл во временной папке просмотра"),
              std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(ColumnFiles().empty());
  env.Refuse(false);
  const ColumnLoader::Result got = loader.Get("params", index, {2}, seconds(60));
  ASSERT_EQ(got.columns.size(), 1u);
  EXPECT_EQ(Values(got.columns[0])[1], 11);
}

TEST_F(ViewerColumnLoader, StoppingEndsAPassUnderWayAndLeavesNoFile) {
  // Enough rows for the pass to look up from its work now and then.
  sql::Connection(path).Exec(
      "INSERT INTO params (DTime, ID_Events, KOD_KSU, KOD_PUPCH, ID_Defenses, p1, p2, p3) "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "SELECT strftime('%Y.%m.%d %H:%M:%S', '2016-10-26', '+' || i || ' minutes'), 0, 0, 0, 0, "
      "1, i, i FROM n;");
  const TimeIndex index = Index();
  ColumnCache cache(env, path, dir.path() + kPathSeparator);
  ColumnLoader loader(cache);
  env.Hold(true);
  EXPECT_EQ(loader.Get("params", index, {2}, milliseconds(0)).loading, (std::vector<int64_t>{2}));
  env.WaitForAPass();
  std::thread stopping([&] { loader.Stop(); });
  // The pass goes on once Stop has begun, which the loader tells by refusing requests.
  for (;;) {
    try {
      loader.Get("params", index, {2}, milliseconds(0));
    } catch (const Error&) {
      break;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  env.Hold(false);
  stopping.join();
  EXPECT_EQ(cache.Size(), 0u) << "the pass ended before its end";
  EXPECT_TRUE(ColumnFiles().empty());
  EXPECT_THROW(loader.Get("params", index, {2}, milliseconds(0)), Error);
}

}  // namespace
}  // namespace histconv::view
