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
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "archive/decryptor.h"
#include "common/error.h"
#include "db/sqlite.h"
#include "histgen/generate.h"
#include "histview/history.h"
#include "histview/preparation.h"
#include "histview/request_limits.h"
#include "histview/server.h"
#include "support/fuzz_harness.h"
#include "trace/tracelog.h"

using namespace histconv;

namespace {

// The token of the harness's viewers (the seeds carry it), and the Host their port asks for.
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
    const histgen::Output out = histgen::Generate(o, folder, "h");
    Velkor::Tracelog tracelog(QuietEnv());
    if (Decryptor(tracelog).Decrypt(out.xml) != 0) fuzz::Fail("the history was not built");
    his = folder + "/h.his";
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

struct Answer {
  int status = 0;
  std::string contentType;
  bool encoded = false;   // compressed, as the request's Accept-Encoding allowed
  bool bodiless = false;  // an answer to HEAD, or an interim one
  std::string body;
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads the response at `at` of what the server wrote; Fail when it is not a whole one.
// head: the connection may hold HEAD requests, whose answers carry no body.
Answer ReadAnswer(const std::string& out, size_t& at, bool head) {
  const size_t end = out.find("\r\n\r\n", at);
  if (end == std::string::npos) fuzz::Fail("an answer without the end of its headers");
  const std::string_view headers(out.data() + at, end - at);
  Answer a;
  if (headers.substr(0, 9) != "HTTP/1.1 " || headers.size() < 12) {
    fuzz::Fail("an answer without a status line: " + std::string(headers.substr(0, 40)));
  }
  a.status = std::atoi(std::string(headers.substr(9, 3)).c_str());
  std::optional<size_t> length;
  bool chunked = false;
  size_t line = headers.find("\r\n");
  while (line != std::string_view::npos) {
    const size_t next = headers.find("\r\n", line + 2);
    const std::string_view h = headers.substr(line + 2, next == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : next - line - 2);
    const size_t colon = h.find(": ");
    if (colon == std::string_view::npos) fuzz::Fail("a header without a value: " + std::string(h));
    const std::string name = Lower(h.substr(0, colon));
    const std::string value(h.substr(colon + 2));
    if (name == "content-length") length = std::strtoull(value.c_str(), nullptr, 10);
    if (name == "transfer-encoding" && value == "chunked") chunked = true;
    if (name == "content-type") a.contentType = value;
    if (name == "content-encoding") a.encoded = true;
    line = next;
  }
  at = end + 4;
  a.bodiless = a.status == 100 ||
               (head && (at == out.size() || out.compare(at, 9, "HTTP/1.1 ") == 0));
  if (a.bodiless) return a;
  if (chunked) {
    for (;;) {
      const size_t eol = out.find("\r\n", at);
      if (eol == std::string::npos) fuzz::Fail("a chunk without its size");
      const size_t size = std::strtoull(out.substr(at, eol - at).c_str(), nullptr, 16);
      at = eol + 2;
      if (size > kMaxBody || out.size() - at < size + 2 || out.compare(at + size, 2, "\r\n") != 0) {
        fuzz::Fail("a chunk cut short");
      }
      a.body.append(out, at, size);
      at += size + 2;
      if (size == 0) break;
      if (a.body.size() > kMaxBody) fuzz::Fail("a body beyond 8 MiB");
    }
  } else if (length) {
    if (*length > kMaxBody) fuzz::Fail("a body beyond 8 MiB: " + std::to_string(*length));
    if (out.size() - at < *length) fuzz::Fail("a body shorter than its Content-Length");
    a.body = out.substr(at, *length);
    at += *length;
  }
  return a;
}

void CheckAnswer(const Answer& a) {
  static const std::set<int> kMeant = {200, 400, 403, 404, 413, 414, 416, 422, 503};
  if (kMeant.count(a.status) == 0) {
    fuzz::Fail("status " + std::to_string(a.status) + ": " + a.body.substr(0, 300));
  }
  if (a.contentType.rfind("application/json", 0) != 0 || a.encoded || a.bodiless) return;
  const nlohmann::json body = nlohmann::json::parse(a.body, nullptr, false);
  if (body.is_discarded()) fuzz::Fail("a JSON answer that is no JSON: " + a.body.substr(0, 300));
  if (a.status >= 400 && !(body.is_object() && body.contains("error") && body["error"].is_string() &&
                           !body["error"].get<std::string>().empty())) {
    fuzz::Fail("a refusal without its text: " + a.body.substr(0, 300));
  }
}

void CheckConnection(view::Server& server, std::string_view requests) {
  const auto start = std::chrono::steady_clock::now();
  const std::string out = server.AnswerBytes(requests);
  const auto took = std::chrono::steady_clock::now() - start;
  const bool head = requests.find("HEAD") != std::string_view::npos;
  size_t at = 0;
  int answers = 0;
  while (at < out.size()) {
    const Answer a = ReadAnswer(out, at, head);
    if (a.status == 100) continue;
    CheckAnswer(a);
    ++answers;
  }
  if (took > kRequestBound * std::max(answers, 1)) {
    fuzz::Fail(std::to_string(answers) + " answers took " +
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

  view::Preparation preparation;
  static const view::Preparation::Stage kStages[] = {
      view::Preparation::Stage::kStarting, view::Preparation::Stage::kUnpacking,
      view::Preparation::Stage::kBuilding, view::Preparation::Stage::kIndexing};
  if (size % 5 == 4) {
    preparation.Fail("архив истории повреждён");
  } else {
    preparation.Enter(kStages[size % 5]);
  }
  view::Server waiting(QuietEnv(), preparation, kToken);
  CheckConnection(waiting, requests);
  return 0;
}
