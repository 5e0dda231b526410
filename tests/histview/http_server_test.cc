// The viewer's server answering a connection's bytes in-process (Server::AnswerBytes), as the
// fuzzing of its requests drives it.
#include "histview/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "histgen/history_database.h"
#include "histview/model/history.h"
#include "histview/model/request_limits.h"
#include "histview/store/request_deadline.h"
#include "support/file_bytes.h"
#include "support/http_answers.h"
#include "support/test_env.h"
#include "text/path_style.h"

namespace histconv::view {
namespace {

using histconv::testing::HttpAnswer;
using nlohmann::json;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// A viewer of a small history, not bound to a port: its requests name the Host port 0.
class ViewerAnswers : public ::testing::Test {
 protected:
  ViewerAnswers() {
    histgen::DatabaseOptions o;
    o.out = dir.File("h.his");
    o.rows = 300;
    o.params = 8;
    o.exported = 3;
    histgen::WriteHistoryDatabase(o, env);
    env.MakeDirs(dir.File("scratch") + kPathSeparator);
    history.emplace(o.out, "h.his", HistoryOptions{&env, dir.File("scratch") + kPathSeparator, {}});
    server.emplace(env, *history, kToken, o.out, ".his", dir.path() + kPathSeparator);
  }
  static std::string Request(const std::string& method, const std::string& target,
                             const std::string& headers = "") {
    return method + " " + target + (target.find('?') == std::string::npos ? "?" : "&") +
           "token=" + kToken + " HTTP/1.1\r\nHost: 127.0.0.1:0\r\n" + headers +
           (method == "POST" ? "Content-Length: 0\r\n" : "") + "\r\n";
  }
  std::vector<HttpAnswer> Answers(const std::string& requests) {
    return histconv::testing::ReadHttpAnswers(server->AnswerBytes(requests), false, 64u << 20);
  }

  histconv::testing::TestEnv env;
  histconv::testing::TempDir dir;
  std::optional<History> history;
  std::optional<Server> server;
};

// Requests sent one after another on a connection are answered in their order, each whole:
// those written as they are made (the window's CSV, a downloaded file) too.
TEST_F(ViewerAnswers, TheRequestsOfAConnectionAreAnsweredInOrderAndWhole) {
  const std::vector<HttpAnswer> answers =
      Answers(Request("GET", "/api/meta") + Request("GET", "/api/csv?keys=p2,p3") +
              Request("POST", "/api/export") + Request("GET", "/api/download?id=0") +
              Request("GET", "/api/download?id=1"));
  ASSERT_EQ(answers.size(), 5u);
  for (const HttpAnswer& a : answers) EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(json::parse(answers[0].body)["header"]["records"], 300);
  EXPECT_EQ(answers[1].headers.at("transfer-encoding"), "chunked");
  EXPECT_EQ(std::count(answers[1].body.begin(), answers[1].body.end(), '\n'), 301);
  const json files = json::parse(answers[2].body)["files"];
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(answers[3].body.rfind("<?xml", 0), 0u) << answers[3].body.substr(0, 100);
  EXPECT_EQ(answers[3].body.size(), std::stoul(answers[3].headers.at("content-length")));
  EXPECT_FALSE(answers[4].body.empty()) << "the report";
}

// Every answer is whole, whatever ranges of it a request asks for: the HTTP library would
// cut answers to them, a refusal and its text as well, mark a cut answer 200, and stream a
// file past its end until the connection broke. Found by fuzzing the requests.
TEST_F(ViewerAnswers, EveryAnswerIsWholeWhateverRangesTheRequestNames) {
  ASSERT_EQ(Answers(Request("POST", "/api/export"))[0].status, 200);
  const std::string noToken = "GET /api/meta HTTP/1.1\r\nHost: 127.0.0.1:0\r\n";
  for (const std::string& target : {std::string("/api/meta"), std::string("/api/series?keys=p999"),
                                    std::string("/app.js"), std::string("/api/download?id=0")}) {
    const HttpAnswer whole = Answers(Request("GET", target))[0];
    for (const char* range : {"bytes=10-40", "bytes=0-1,5-", "bytes=100000000-", "bytes=-5"}) {
      SCOPED_TRACE(target + " " + range);
      const std::string header = std::string("Range: ") + range + "\r\n";
      const std::vector<HttpAnswer> answers = Answers(Request("GET", target, header));
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].status, whole.status);
      EXPECT_TRUE(answers[0].body == whole.body) << answers[0].body.substr(0, 100);
      EXPECT_EQ(answers[0].headers.count("content-range"), 0u);
      const HttpAnswer refused = Answers(noToken + header + "\r\n").at(0);
      EXPECT_EQ(refused.status, 403);
      EXPECT_NE(refused.body.find("token"), std::string::npos) << refused.body;
    }
  }
}

// The deadline of the requests answered ends with them: the thread that asked goes on
// without one (the faults left it running out under later work of the thread, such as
// another test's).
TEST_F(ViewerAnswers, TheDeadlineOfTheRequestsEndsWithThem) {
  ASSERT_EQ(Answers(Request("GET", "/api/meta"))[0].status, 200);
  std::this_thread::sleep_for(kRequestTime + std::chrono::milliseconds(100));
  EXPECT_NO_THROW(RequestDeadline::Check());
}

}  // namespace
}  // namespace histconv::view
