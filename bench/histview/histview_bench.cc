// Benchmark of histview's server: the first page of a history, zooms and pans over random
// windows, and the peak memory. Requests go through the real HTTP server on 127.0.0.1.
//   histview_bench HISTORY.his [REQUESTS=50] [PIXELS=1300]
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "histview/model/history.h"
#include "histview/server.h"
#include "histview/session/source.h"
#include "platform/allocator.h"
#include "platform/env.h"

using namespace histconv;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// Processor time of the process so far (user and system), in ms: the start's cost apart
// from the wait for a shared processor.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: histview_bench HISTORY.his [REQUESTS] [PIXELS]\n");
    return 2;
  }
  const int requests = argc > 2 ? std::atoi(argv[2]) : 50;
  const int pixels = argc > 3 ? std::atoi(argv[3]) : 1300;
  Env& env = Env::Default();
  LimitAllocatorArenas(2);   // as histview's program does

  auto t0 = Clock::now();
  const double cpu0 = CpuMs();
  view::Source source(env, argv[1]);
  view::History history(source.DbPath(), source.Path(),
                        view::HistoryOptions{&env, source.ScratchDir(), {}});
  view::Server server(env, history, "benchtoken", source.Path(), source.Extension(),
                      source.ScratchDir());
  const int port = server.Bind(0);
  const double startMs = Ms(Clock::now() - t0);
  const double startPeakMb = PeakMb();
  const double startCpuMs = CpuMs() - cpu0;
  std::thread serving([&] { server.Run(); });

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(600, 0);
  // Series still being loaded (202) are asked for again, as the page does, until they come.
  auto get = [&](const std::string& path) {
    auto t = Clock::now();
    const std::string url =
        path + (path.find('?') == std::string::npos ? "?" : "&") + "token=benchtoken";
    auto r = client.Get(url.c_str());
    while (r && r->status == 202) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      r = client.Get(url.c_str());
    }
    const double ms = Ms(Clock::now() - t);
    if (!r || r->status != 200) {
      std::fprintf(stderr, "request %s failed: %s\n", path.c_str(), r ? r->body.c_str() : "-");
      std::exit(1);
    }
    return std::pair{ms, r->body.size()};
  };

  // The keys of every chart, as the page asks for them.
  const auto& meta = history.Meta();
  std::string keys;
  for (const auto& chart : meta["charts"]) {
    for (const auto& item : chart["items"]) {
      keys += (keys.empty() ? "" : ",") + item["key"].get<std::string>();
    }
  }
  if (keys.empty()) keys = "p2,p3,p4,p5,p6,p7";   // a history without charts (make_his)
  const int64_t from = meta["header"]["from"], to = meta["header"]["to"];
  auto window = [&](int64_t a, int64_t b) {
    return "from=" + std::to_string(a) + "&to=" + std::to_string(b);
  };

  // The first page: what the page asks for when it opens (cold column cache).
  auto t1 = Clock::now();
  get("/");
  get("/app.js");
  get("/uPlot.iife.min.js");
  get("/api/meta");
  auto [seriesMs, seriesBytes] = get("/api/series?keys=" + keys + "&points=" +
                                     std::to_string(pixels) + "&" + window(from, to));
  get("/api/markers?limit=1000&" + window(from, to));
  get("/api/grid?limit=100&" + window(from, to));
  get("/api/settings?limit=50");
  const double firstPageMs = Ms(Clock::now() - t1);

  // A bookmark group opened for the first time: series outside the charts, over the whole
  // history (their columns are not in memory yet).
  std::string bookmarkKeys;
  for (const auto& group : meta["bookmarks"]) {
    for (const auto& item : group["items"]) {
      const std::string key = item["key"];
      if (item["dic"] == 1 && ("," + keys + ",").find("," + key + ",") == std::string::npos &&
          ("," + bookmarkKeys + ",").find("," + key + ",") == std::string::npos) {
        bookmarkKeys += (bookmarkKeys.empty() ? "" : ",") + key;
      }
    }
  }
  double bookmarkMs = -1;
  if (!bookmarkKeys.empty()) {
    bookmarkMs = get("/api/series?keys=" + bookmarkKeys + "&points=" + std::to_string(pixels) +
                     "&" + window(from, to)).first;
  }

  // Zooms and pans: random windows from one record to the whole history; each request is
  // what one zoom asks for (series, markers, first grid page).
  std::mt19937_64 rng(42);
  std::vector<double> zoom, seriesOnly;
  for (int i = 0; i < requests; ++i) {
    const int64_t span = std::max<int64_t>(
        60, static_cast<int64_t>((to - from) * std::pow(10.0, -4.0 * (rng() % 1000) / 1000.0)));
    const int64_t a = from + static_cast<int64_t>(rng() % static_cast<uint64_t>(std::max<int64_t>(1, to - from - span + 1)));
    const std::string w = window(a, a + span);
    auto t = Clock::now();
    auto [ms, bytes] = get("/api/series?keys=" + keys + "&points=" + std::to_string(pixels) + "&" + w);
    seriesOnly.push_back(ms);
    get("/api/markers?limit=1000&" + w);
    get("/api/grid?limit=100&" + w);
    zoom.push_back(Ms(Clock::now() - t));
  }
  // A series outside the page's (not in memory) over narrow windows, from an hour to a
  // week of minute records: read alone from the table, row by row id.
  std::vector<double> narrow;
  const std::string other = "p" + std::to_string(std::min<int64_t>(100, meta["params"].size()));
  for (int i = 0; i < 20; ++i) {
    const int64_t span = static_cast<int64_t>(3600 * std::pow(168.0, (rng() % 1000) / 1000.0));
    const int64_t a = from + static_cast<int64_t>(rng() % static_cast<uint64_t>(std::max<int64_t>(1, to - from - span + 1)));
    narrow.push_back(get("/api/series?keys=" + other + "&points=" + std::to_string(pixels) + "&" +
                         window(a, a + span)).first);
  }
  server.Stop();
  serving.join();

  std::printf("history: %s, %lld records, %zu chart series\n", argv[1],
              static_cast<long long>(history.RecordCount()),
              static_cast<size_t>(std::count(keys.begin(), keys.end(), ',') + 1));
  std::printf("start (open, time index):            %8.1f ms (processor %.1f ms)\n", startMs,
              startCpuMs);
  std::printf("first page (all its requests, cold): %8.1f ms (series %0.1f ms, %zu bytes)\n",
              firstPageMs, seriesMs, seriesBytes);
  if (bookmarkMs >= 0) {
    std::printf("bookmark series outside the charts:  %8.1f ms (%s, cold)\n", bookmarkMs,
                bookmarkKeys.c_str());
  }
  std::printf("zoom/pan, median of %d:               %8.1f ms (series alone %.1f ms; max %.1f ms)\n",
              requests, Median(zoom), Median(seriesOnly), *std::max_element(zoom.begin(), zoom.end()));
  std::printf("series %s, narrow windows (1 h .. 1 week), median of 20: %.1f ms (max %.1f ms)\n",
              other.c_str(), Median(narrow), *std::max_element(narrow.begin(), narrow.end()));
  std::printf("peak memory:                         %8.1f MB (after the start %.1f MB)\n", PeakMb(),
              startPeakMb);
  return 0;
}
