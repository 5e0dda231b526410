// Fuzzes what a request carries into the viewer: the input is the bytes one connection
// sends (requests one after another, kept alive: request lines with their query parameters,
// headers, bodies), answered in this thread, without a socket, by a viewer serving a small
// generated history (made once, at the start: 500 records with an error history, some rows
// recorded after a clock was set back and one row without a readable time), and then by a
// viewer whose history is not ready (its stage chosen by the input's length). Whatever
// the bytes, the connection's answers are:
// - whole HTTP/1.1 responses, one after another: a status line with a status the server
//   means to give (a 500, a failure the request should not be able to cause, is a finding),
//   headers, and a body of its Content-Length or in whole chunks;
// - for the interface (application/json), a JSON document, an object {"error": text} for
//   every refusal;
// - bounded: no body beyond 8 MiB, and no request longer than its deadline allows.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"
#include "histgen/options.h"
#include "histview/model/history.h"
#include "histview/model/request_limits.h"
#include "histview/server.h"
#include "histview/session/preparation.h"
#include "support/fuzz_harness.h"
#include "support/generated_history.h"
#include "support/http_answers.h"

using namespace histconv;

namespace {

// The token of the harness's viewers, which the seeds carry with the Host of their port:
// 127.0.0.1:0, as they are never bound.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr size_t kMaxBody = 8u << 20;
// A request's time: its deadline, and room for a slow machine under the sanitizers.
constexpr auto kRequestBound = view::kRequestTime + std::chrono::seconds(3);

fuzz::QuietEnv& QuietEnv() {
  static fuzz::QuietEnv env;
  return env;
}

// The history of the viewer that is ready, made once in a folder of its own that the
// iterations' clearing of the scratch folder leaves alone.
struct Fixture {
  std::string folder;
  std::string his;
  std::optional<view::History> history;

  Fixture() {
    folder = fuzz::Scratch::Get().path() + "_history";
    fuzz::MakeDir(folder);
    histgen::Options o;
    o.records = 500;
    o.params = 12;
    o.settings = 8;
    o.erhist = 30;
    o.seed = 7;
    // With its error history merged, so that the error series are asked for too.
    try {
      his = testing::BuildGeneratedHistory(o, folder, "h");
    } catch (const std::exception& e) {
      fuzz::Fail(std::string("the history was not built: ") + e.what());
    }
    {
      // A clock set back an hour for ten records, and a record whose time is no time.
      sql::Connection db(his);
      db.Exec("UPDATE params SET DTime = strftime('%Y.%m.%d %H:%M:%S', "
              "replace(substr(DTime, 1, 10), '.', '-') || ' ' || substr(DTime, 12), '-1 hour') "
              "WHERE rowid BETWEEN 300 AND 309;");
      db.Exec("UPDATE params SET DTime = 'сбой часов' WHERE rowid = 400;");
    }
    view::HistoryOptions options;
    options.env = &QuietEnv();
    options.scratch = folder + "/scratch/";
    fuzz::MakeDir(options.scratch);
    history.emplace(his, "h.his", options);
    // Windows of more than 64 rows write whole columns, of which a few stay: both ways of
    // reading a series, and columns let go, are reached.
    history->SetWindowRows(64);
    history->SetCacheBudget(16u << 10);
  }
  ~Fixture() {
    history.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void CheckAnswer(const testing::HttpAnswer& a) {
  static const std::set<int> kMeant = {200, 400, 403, 404, 413, 414, 416, 422, 503};
  const std::string body = a.body.substr(0, 300);
  if (kMeant.count(a.status) == 0) fuzz::Fail("status " + std::to_string(a.status) + ": " + body);
  // JSON, unless compressed (as the request's Accept-Encoding allowed) or left out (HEAD).
  const auto type = a.headers.find("content-type");
  if (type == a.headers.end() || type->second.rfind("application/json", 0) != 0 ||
      a.headers.count("content-encoding") || a.bodiless) {
    return;
  }
  const nlohmann::json json = nlohmann::json::parse(a.body, nullptr, false);
  if (json.is_discarded()) fuzz::Fail("a JSON answer that is no JSON: " + body);
  const bool text = json.is_object() && json.contains("error") && json["error"].is_string() &&
                    !json["error"].get<std::string>().empty();
  if (a.status >= 400 && !text) {
    fuzz::Fail("a refusal without its text: " + body);
  }
}

void CheckConnection(view::Server& server, std::string_view requests) {
  const auto start = std::chrono::steady_clock::now();
  const std::string out = server.AnswerBytes(requests);
  const auto took = std::chrono::steady_clock::now() - start;
  std::vector<testing::HttpAnswer> answers;
  try {
    answers = testing::ReadHttpAnswers(out, requests.find("HEAD") != std::string_view::npos,
                                       kMaxBody);
  } catch (const std::exception& e) {
    fuzz::Fail(e.what());
  }
  int final = 0;
  for (const testing::HttpAnswer& a : answers) {
    if (a.status == 100) continue;
    CheckAnswer(a);
    ++final;
  }
  if (took > kRequestBound * std::max(final, 1)) {
    fuzz::Fail(std::to_string(final) + " answers took " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
               " ms");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fixture = TheFixture();
  const fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Clear();
  const std::string_view requests(reinterpret_cast<const char*>(data), size);

  // Exports go into the scratch folder, which the next iteration empties.
  view::Server ready(QuietEnv(), *fixture.history, kToken, fixture.his, ".his",
                     scratch.path() + "/");
  CheckConnection(ready, requests);

  // Starting, in one of the three stages of its work, or failed.
  view::Preparation preparation;
  static const view::Preparation::Stage kStages[] = {view::Preparation::Stage::kUnpacking,
                                                     view::Preparation::Stage::kBuilding,
                                                     view::Preparation::Stage::kIndexing};
  if (size % 5 == 4) {
    preparation.Fail("архив истории повреждён");
  } else if (size % 5 != 0) {
    preparation.Enter(kStages[size % 5 - 1]);
  }
  view::Server waiting(QuietEnv(), preparation, kToken);
  CheckConnection(waiting, requests);
  return 0;
}
