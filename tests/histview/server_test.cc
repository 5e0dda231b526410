#include "histview/server.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

// First: on Windows the HTTP library needs <winsock2.h> ahead of any <windows.h>.
#include <httplib.h>
#include "common/error.h"
#include "common/progress_meter.h"
#include "db/sqlite.h"
#include "histgen/archive_writer.h"
#include "histgen/generate.h"
#include "histview/model/history.h"
#include "histview/model/request_limits.h"
#include "histview/session/preparation.h"
#include "histview/session/source.h"
#include "support/file_bytes.h"
#include "support/generated_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Whole files by their UTF-8 names (the export's name is Cyrillic).
using histconv::testing::ReadFileBytes;
using histconv::testing::CopyHistory;

// A viewer serving one source on a free port, stopped when the test ends.
class Viewer {
 public:
  explicit Viewer(const std::string& path)
      : source(env, path),
        history(source.DbPath(), source.Path(), HistoryOptions{&env, source.ScratchDir(), {}}),
        server(env, history, Server::NewToken(env), source.Path(), source.Extension(),
               source.ScratchDir()) {
    port = server.Bind(0);
    const std::string url = server.Url();
    token = url.substr(url.find("token=") + 6);
    thread = std::thread([this] { server.Run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(60, 0);
    // Series whose columns are written first wait for them, however slow the machine (or
    // wine): the answers while they are on their way have a test of their own.
    history.SetLoadWait(std::chrono::seconds(30));
  }
  ~Viewer() {
    server.Stop();
    thread.join();
  }

  // Adds the right token to the parameters. They form a multimap, so a token the caller passed is
  // not replaced: both are sent, the caller's first. The test with two viewers uses this to send a
  // foreign token.
  httplib::Result Get(const std::string& path, httplib::Params params = {}) {
    params.emplace("token", token);
    return client->Get(path, params, httplib::Headers{});
  }
  // Fetches a path, checks the status and parses the body. A missing answer yields a null json and
  // a recorded failure. A wrong status is recorded too, but the body is still parsed, so a body
  // that is not JSON then ends the test with a parse exception.
  json GetJson(const std::string& path, httplib::Params params = {}, int status = 200) {
    auto r = Get(path, std::move(params));
    EXPECT_TRUE(r);
    if (!r) return json();
    EXPECT_EQ(r->status, status) << path << ": " << r->body;
    return json::parse(r->body);
  }
  // Sends the parameters in the query string with an empty body. Unlike Get it does no
  // percent-encoding, so a value holding "&" or a space would change the request.
  httplib::Result Post(const std::string& path, const httplib::Params& params) {
    std::string query = path + "?token=" + token;
    for (const auto& [k, v] : params) query += "&" + k + "=" + v;   // numbers only
    return client->Post(query.c_str(), "", "text/plain");
  }

  // Declared in order of dependence: source needs env, history needs source, server needs history.
  // Destruction runs backwards, so the server goes before the history and source it was built
  // from.
  testing::TestEnv env;
  Source source;
  History history;
  Server server;
  int port = 0;
  std::string token;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
};

TEST(ViewerServer, RefusesRequestsWithoutItsTokenOrFromAnotherHost) {
  Viewer v(testing::PlainGeneratedHistory());
  EXPECT_EQ(v.token.size(), 32u) << "128 bits as hexadecimal digits";
  httplib::Client c("127.0.0.1", v.port);
  for (const std::string path : {"/", "/index.html", "/nothing.js", "/api/meta", "/api/series?keys=p2"}) {
    SCOPED_TRACE(path);
    auto none = c.Get(path.c_str());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 403);
    auto wrong = c.Get((path + (path.find('?') == std::string::npos ? "?" : "&") +
                        "token=" + std::string(32, '0')).c_str());
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    EXPECT_EQ(wrong->body.find("Токи"), std::string::npos);
  }
  // The right token from a page of another name (DNS rebinding) is refused as well, and so
  // are the page's own files.
  for (const std::string& path : {"/api/meta?token=" + v.token, std::string("/app.js")}) {
    SCOPED_TRACE(path);
    auto foreign = c.Get(path.c_str(),
                         httplib::Headers{{"Host", "attacker.example:" + std::to_string(v.port)}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
  }
  // With the token: the page and the interface.
  auto page = v.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<script type=\"module\" src=\"app.js\">"), std::string::npos);
  EXPECT_EQ(v.GetJson("/api/meta")["header"]["records"], 3000);
  // The page's own files, the same in every viewer and without data, need no token: the
  // modules of the page import one another by addresses that carry none.
  for (const std::string path : {"/app.js", "/time_text.js", "/app.css", "/uPlot.iife.min.js"}) {
    SCOPED_TRACE(path);
    auto file = c.Get(path.c_str());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_GT(file->body.size(), 100u);
  }
  // A token passed as a header serves as well.
  auto header = c.Get("/api/meta", httplib::Headers{{"X-Histview-Token", v.token}});
  ASSERT_TRUE(header);
  EXPECT_EQ(header->status, 200);
}

// Texts that are almost the token: each is refused, in the query and in the header alike.
TEST(ViewerServer, RefusesTextsThatAreAlmostTheToken) {
  Viewer v(testing::PlainGeneratedHistory());
  httplib::Client c("127.0.0.1", v.port);
  const std::string& t = v.token;
  std::string flipped = t;
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  struct Case { const char* what; std::string text; };
  for (const Case& k : {Case{"a strict prefix", t.substr(0, t.size() - 1)},
                        Case{"half of it", t.substr(0, t.size() / 2)},
                        Case{"one character", t.substr(0, 1)},
                        Case{"a longer text that starts with it", t + "0"},
                        Case{"the token twice", t + t},
                        Case{"its last digit changed", flipped},
                        Case{"in capitals", [&] {
                           std::string u = t;
                           for (char& ch : u) ch = static_cast<char>(std::toupper(ch));
                           return u == t ? t + "x" : u;
                         }()},
                        Case{"empty", ""}}) {
    SCOPED_TRACE(k.what);
    auto query = c.Get("/api/meta", httplib::Params{{"token", k.text}}, httplib::Headers{});
    ASSERT_TRUE(query);
    EXPECT_EQ(query->status, 403);
    auto header = c.Get("/api/meta", httplib::Headers{{"X-Histview-Token", k.text}});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->status, 403);
    // An almost-token in the query is not rescued by the right one in the header.
    if (!k.text.empty()) {
      auto both = c.Get("/api/meta", httplib::Params{{"token", k.text}},
                        httplib::Headers{{"X-Histview-Token", t}});
      ASSERT_TRUE(both);
      EXPECT_EQ(both->status, 403);
    }
  }
  EXPECT_EQ(v.Get("/api/meta")->status, 200) << "the token itself still serves";
}

TEST(ViewerServer, ListensOnTheLoopbackAddressOnly) {
  Viewer v(testing::PlainGeneratedHistory());
  EXPECT_EQ(v.server.Url().rfind("http://127.0.0.1:" + std::to_string(v.port) + "/?token=", 0), 0u);
  // Another address of the same machine (127.0.0.2 is loopback too) finds nobody there.
  httplib::Client other("127.0.0.2", v.port);
  other.set_connection_timeout(2, 0);
  auto r = other.Get(("/api/meta?token=" + v.token).c_str());
  EXPECT_FALSE(r) << "answered on 127.0.0.2";
  // A given port that is taken is a clear failure, not a second server.
  testing::TestEnv env;
  History h(testing::PlainGeneratedHistory(), "x");
  Server second(env, h, "t", "x.his", ".his", "/tmp/");
  EXPECT_THROW(second.Bind(v.port), Error);
}

// The window's bounds as the page types them (their forms: tests/histview/model/window_test.cc)
// answer with their times and texts; a text that is none answers 400 with the reason.
TEST(ViewerServer, WindowBoundsAnswerWithTheirTexts) {
  Viewer v(testing::PlainGeneratedHistory());
  const int64_t first = v.GetJson("/api/meta")["header"]["from"];   // 2016.10.25 00:00:00
  json w = v.GetJson("/api/window", {{"from", "2016.10.25 12:00"}, {"to", ""}});
  EXPECT_EQ(w["from"], first + 43200);
  EXPECT_EQ(w["fromText"], "2016.10.25 12:00:00");
  EXPECT_EQ(w["toText"], "2016.10.27 01:59:00");
  json to = v.GetJson("/api/window", {{"from", ""}, {"to", "2016.10.25_00-10-00"}});
  EXPECT_EQ(to["from"], first);
  EXPECT_EQ(to["to"], first + 600);
  EXPECT_EQ(to["toText"], "2016.10.25 00:10:00");
  json e = v.GetJson("/api/window", {{"from", "завтра"}, {"to", ""}}, 400);
  EXPECT_NE(e["error"].get<std::string>().find("завтра"), std::string::npos);
  json outside = v.GetJson("/api/window", {{"from", "2020.01.01"}, {"to", ""}}, 400);
  EXPECT_NE(outside["error"].get<std::string>().find("вне истории"), std::string::npos);
}

// Every data answer is the model's JSON for what the request asks, read with its defaults:
// the whole history, 1000 points, 500 markers, pages of 100 rows from the first; the keys
// comma-separated, empty ones skipped.
TEST(ViewerServer, DataAnswersAreTheModelsForTheRequestsParameters) {
  Viewer v(testing::PlainGeneratedHistory());
  History& h = v.history;
  const Window whole = *h.Whole();
  const Window w{whole.from + 600, whole.from + 7200};
  const std::string from = std::to_string(w.from), to = std::to_string(w.to);
  struct Case {
    const char* path;
    httplib::Params params;
    json expected;
  };
  for (const Case& c : {
           Case{"/api/meta", {}, h.Meta()},
           Case{"/api/catalog", {}, h.Catalog()},
           Case{"/api/series", {{"keys", "p2,p3"}}, h.Series({"p2", "p3"}, whole, 1000)},
           Case{"/api/series", {{"keys", ",p2,,p15,"}, {"points", "100"}, {"from", from}, {"to", to}},
                h.Series({"p2", "p15"}, w, 100)},
           Case{"/api/markers", {}, h.Markers(whole, 500)},
           Case{"/api/markers", {{"limit", "5"}, {"from", from}, {"to", to}}, h.Markers(w, 5)},
           Case{"/api/grid", {}, h.GridPage(whole, 0, 100)},
           Case{"/api/grid", {{"offset", "10"}, {"limit", "1000"}, {"from", from}, {"to", to}},
                h.GridPage(w, 10, 1000)},
           Case{"/api/settings", {}, h.SettingChanges(0, 100)},
           Case{"/api/settings", {{"offset", "1"}, {"limit", "29"}}, h.SettingChanges(1, 29)}}) {
    SCOPED_TRACE(std::string(c.path) + " with " + std::to_string(c.params.size()) + " parameters");
    EXPECT_EQ(v.GetJson(c.path, c.params), c.expected);
  }
}

// Parameters that are no numbers, and requests the model refuses: 400 with the reason.
TEST(ViewerServer, RefusedRequestsAnswer400WithTheReason) {
  Viewer v(testing::PlainGeneratedHistory());
  const std::string after = std::to_string(v.history.Whole()->to + 60);
  struct Case {
    const char* path;
    httplib::Params params;
    const char* says;
  };
  for (const Case& c : {
           Case{"/api/series", {{"keys", "p2"}, {"from", "yesterday"}},
                "параметр from не является целым числом: yesterday"},
           Case{"/api/series", {{"keys", "p2"}, {"to", "1e9"}}, "параметр to не является целым"},
           Case{"/api/series", {{"keys", "p2"}, {"points", "many"}}, "параметр points"},
           Case{"/api/markers", {{"limit", "5 "}}, "параметр limit"},
           Case{"/api/grid", {{"limit", "0"}}, "limit должен быть от 1 до 1000"},
           Case{"/api/grid", {{"offset", "x"}}, "параметр offset"},
           Case{"/api/download", {{"id", "zero"}}, "параметр id"},
           Case{"/api/series", {{"keys", "p9999"}}, "неизвестный ряд p9999"},
           Case{"/api/series", {{"keys", "p2"}, {"from", after}}, "вне истории"},
           Case{"/api/settings", {{"offset", "-1"}}, "смещение не может быть отрицательным"}}) {
    SCOPED_TRACE(std::string(c.path) + " " + c.params.begin()->second);
    const json e = v.GetJson(c.path, c.params, 400);
    ASSERT_TRUE(e.contains("error")) << e;
    EXPECT_NE(e["error"].get<std::string>().find(c.says), std::string::npos) << e;
  }
}

// The CSV of a window: streamed as the model writes it, under the window's file name; a
// request the model refuses is a plain 400 before anything is sent.
TEST(ViewerServer, TheCsvOfAWindowIsAFileOrRefusedBeforeAnythingIsSent) {
  Viewer v(testing::PlainGeneratedHistory());
  const int64_t first = v.history.Whole()->from;
  auto r = v.Get("/api/csv", {{"from", std::to_string(first)},
                              {"to", std::to_string(first + 600)}, {"keys", "p2,,p3"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_NE(r->get_header_value("Content-Disposition")
                .find("filename*=UTF-8''2016.10.25_00-00-00_2016.10.25_00-10-00.csv"),
            std::string::npos);
  std::string expected;
  v.history.Csv({"p2", "p3"}, Window{first, first + 600}).Write([&](std::string_view block) {
    expected += block;
    return true;
  });
  EXPECT_EQ(r->body, expected);
  for (const httplib::Params& bad :
       {httplib::Params{{"keys", "p99999"}}, httplib::Params{{"keys", ""}},
        httplib::Params{{"keys", "p2"}, {"from", "1"}, {"to", "2"}}}) {
    json e = v.GetJson("/api/csv", bad, 400);
    EXPECT_TRUE(e.contains("error"));
  }
}

TEST(ViewerServer, RequestsForOtherFilesFindNothing) {
  Viewer v(testing::PlainGeneratedHistory());
  for (const std::string path : {"/../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                                 "/..%2f..%2fetc%2fpasswd", "/plain.his", "/web/app.js",
                                 "/api/download"}) {
    SCOPED_TRACE(path);
    auto r = v.client->Get((path + "?token=" + v.token).c_str());
    ASSERT_TRUE(r);
    EXPECT_GE(r->status, 400);
    EXPECT_LT(r->status, 500);
    EXPECT_EQ(r->body.find("root:"), std::string::npos);
  }
}

// Runs the converter's command line on a history and returns its export XML and report.
std::pair<std::string, std::string> CommandLineExport(const std::string& his,
                                                      const std::string& from,
                                                      const std::string& to,
                                                      const std::string& folder) {
  // The folder has to be new or empty: the loop below takes the XML it finds there, and of several
  // the last one met would win.
  fs::create_directories(folder);
  // Double quotes and a redirection that both sh and cmd (std::system on Windows) read.
#ifdef _WIN32
  const std::string discard = " > NUL";
#else
  const std::string discard = " > /dev/null";
#endif
  // Paths are quoted, the two times are not, so the caller must pass them in a form without
  // blanks, such as 2016.10.25_01-00-00.
  const std::string command = std::string(HISTCONV_BINARY) + " -src \"" + his + "\" -dt " + from +
                              " -enddt " + to + " -out \"" + folder + "/\" -rept \"" + folder +
                              "/report.txt\"" + discard;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string xml;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".xml") continue;
    // The name is Cyrillic, and path::string() would put it into the system's code page on
    // Windows. The UTF-8 bytes are copied one by one because u8string yields char8_t characters,
    // which do not convert to std::string.
    const std::u8string name = e.path().u8string();
    xml = ReadFileBytes(std::string(name.begin(), name.end()));
  }
  return {xml, ReadFileBytes(folder + "/report.txt")};
}

TEST(ViewerServer, ExportOfTheWindowEqualsTheCommandLineAndLeavesTheSourceAsItWas) {
  testing::TempDir dir;
  for (const bool repoint : {false, true}) {
    SCOPED_TRACE(repoint ? "version that re-points iPump" : "ordinary version");
    const std::string& generated =
        repoint ? testing::RepointingGeneratedHistory() : testing::PlainGeneratedHistory();
    const std::string his = CopyHistory(generated, dir.path());
    const std::string before = ReadFileBytes(his);
    json files;
    {
      Viewer v(his);
      json meta = v.GetJson("/api/meta");
      const int64_t from = meta["header"]["from"];
      v.GetJson("/api/series", {{"keys", "p2,p3"}});
      v.GetJson("/api/grid");
      v.GetJson("/api/settings");
      auto r = v.Post("/api/export", {{"from", std::to_string(from + 3600)},
                                      {"to", std::to_string(from + 7200)}});
      ASSERT_TRUE(r);
      ASSERT_EQ(r->status, 200) << r->body;
      files = json::parse(r->body)["files"];
      ASSERT_EQ(files.size(), 2u);
      std::string xml, report;
      for (const json& f : files) {
        auto d = v.Get("/api/download", {{"id", std::to_string(f["id"].get<int>())}});
        ASSERT_TRUE(d);
        ASSERT_EQ(d->status, 200) << d->body;
        const std::string name = f["name"];
        EXPECT_NE(d->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
        (name.size() > 4 && name.substr(name.size() - 4) == ".xml" ? xml : report) = d->body;
      }
      EXPECT_NE(files[0]["name"].get<std::string>().find("2016.10.25_02-00-00_"), std::string::npos);
      // The command line over a copy (it re-points the copy itself where the version says so).
      const std::string copy = dir.File("cli/" + std::string(repoint ? "r" : "p") + ".his");
      fs::create_directories(dir.File("cli"));
      fs::copy_file(his, copy, fs::copy_options::overwrite_existing);
      auto [cliXml, cliReport] = CommandLineExport(copy, "2016.10.25_01-00-00",
                                                   "2016.10.25_02-00-00",
                                                   dir.File(repoint ? "out-r" : "out-p"));
      ASSERT_FALSE(cliXml.empty());
      EXPECT_TRUE(xml == cliXml) << "export XML differs from the command line's";
      EXPECT_EQ(report, cliReport);
      if (repoint) {
        EXPECT_NE(ReadFileBytes(copy), before) << "the command line re-points its own copy";
      }
    }
    EXPECT_TRUE(ReadFileBytes(his) == before) << "the viewer changed its source";
  }
}

// An export that fails answers as a failure, with what the converter said, and leaves no
// file to download.
TEST(ViewerServer, AFailedExportIsAnErrorWithTheConvertersMessage) {
  testing::TempDir dir;
  struct Case { const char* what; const char* sql; const char* said; };
  for (const Case& k : {
           Case{"no settings table", "DROP TABLE settings;", "несовместимая версия his-файла"},
           Case{"no export list", "DROP TABLE ormelia;", "несовместимая версия his-файла"},
           Case{"no settings snapshot", "DELETE FROM settings;", "снимке уставок"}}) {
    SCOPED_TRACE(k.what);
    const std::string folder = dir.File(k.what);
    fs::create_directories(folder);
    const std::string his = CopyHistory(testing::PlainGeneratedHistory(), folder);
    Viewer v(his);
    sql::Connection(his).Exec(k.sql);   // after the viewer opened it
    auto r = v.Post("/api/export", {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422) << r->body;
    json body = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << r->body;
    EXPECT_FALSE(body.contains("files")) << r->body;
    ASSERT_TRUE(body.contains("error")) << r->body;
    EXPECT_NE(body["error"].get<std::string>().find(k.said), std::string::npos) << r->body;
    // Nothing was registered for download.
    auto d = v.Get("/api/download", {{"id", "0"}});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->status, 400) << d->body;
  }
}

// Whether a text holds Cyrillic letters (UTF-8 lead bytes 0xD0 and 0xD1).
bool IsRussian(const std::string& text) {
  // Looking at single bytes is enough: in UTF-8, 0xD0 and 0xD1 occur as lead bytes and never as
  // continuation bytes, which lie between 0x80 and 0xBF.
  return text.find('\xD0') != std::string::npos || text.find('\xD1') != std::string::npos;
}

// Requests for more than a screen can show are refused, with a message the user can read;
// the largest request within the limits is served.
TEST(ViewerLimits, RequestsBeyondWhatAScreenShowsAreRefusedInRussian) {
  Viewer v(testing::PlainGeneratedHistory());
  auto repeated = [](const std::string& key, int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += (i ? "," : "") + key;
    return keys;
  };
  const std::string most = std::to_string(kMaxPoints);
  const std::string over = std::to_string(kMaxPoints + 1);
  struct Case { const char* path; httplib::Params params; const char* names; };
  for (const Case& c : {
           Case{"/api/series", {{"keys", repeated("p2", kMaxSeries + 1)}}, "рядов"},
           Case{"/api/series", {{"keys", repeated("p2", 200)}, {"points", "20000"}}, "рядов"},
           Case{"/api/series", {{"keys", "p2"}, {"points", over}}, "точек"},
           Case{"/api/series", {{"keys", "p2"}, {"points", "0"}}, "точек"},
           Case{"/api/series", {{"keys", "p2"}, {"points", "-5"}}, "точек"},
           Case{"/api/series", {{"keys", "p2"}, {"points", "99999999999999999999"}}, "points"},
           Case{"/api/markers", {{"limit", over}}, "отметок"},
           Case{"/api/grid", {{"limit", "1001"}}, "1000"},
           Case{"/api/settings", {{"limit", "100000"}}, "1000"}}) {
    SCOPED_TRACE(std::string(c.path) + " " + c.params.begin()->second.substr(0, 20) + " " +
                 (c.params.size() > 1 ? std::next(c.params.begin())->second : ""));
    json e = v.GetJson(c.path, c.params, 400);
    ASSERT_TRUE(e.contains("error")) << e;
    const std::string text = e["error"];
    EXPECT_TRUE(IsRussian(text)) << text;
    EXPECT_NE(text.find(c.names), std::string::npos) << text;
  }
  // At the limits: served.
  json widest = v.GetJson("/api/series", {{"keys", repeated("p2", kMaxSeries)}, {"points", most}});
  EXPECT_EQ(widest["params"]["x"].size(), 3000u);
  v.GetJson("/api/markers", {{"limit", most}});
}

// A request body larger than the page ever sends is refused before any work is done.
TEST(ViewerLimits, OversizeBodiesAreRefused) {
  Viewer v(testing::PlainGeneratedHistory());
  const std::string path = "/api/export?token=" + v.token;
  auto big = v.client->Post(path.c_str(), std::string(kMaxBodyBytes + 1, 'x'), "text/plain");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  auto close = v.client->Post(("/api/close?token=" + v.token).c_str(),
                              std::string(4u << 20, 'x'), "text/plain");
  ASSERT_TRUE(close);
  EXPECT_EQ(close->status, 413) << "a refused close leaves the viewer running";
  EXPECT_EQ(v.GetJson("/api/meta")["header"]["records"], 3000);
}

// A connection to the viewer that sends nothing, or stops in the middle of a request.
class SilentConnection {
 public:
  // Opens a plain socket with the library's internal helpers, because its client would send a
  // complete request. The 30 is the read timeout in seconds and must stay well above the server's
  // own, or ClosedByServer would give up first. These helpers are no public interface, so their
  // arguments can change when the library is updated.
  explicit SilentConnection(int port) {
    httplib::Error error = httplib::Error::Success;
    socket_ = httplib::detail::create_client_socket("127.0.0.1", "", port, AF_INET, false,
                                                    nullptr, 5, 0, 30, 0, 5, 0, "", error);
  }
  ~SilentConnection() {
    if (socket_ != INVALID_SOCKET) httplib::detail::close_socket(socket_);
  }
  // The object owns its socket, and a copy would close the same one a second time.
  SilentConnection(const SilentConnection&) = delete;
  SilentConnection& operator=(const SilentConnection&) = delete;
  bool Open() const { return socket_ != INVALID_SOCKET; }
  void Send(const std::string& text) {
    httplib::detail::send_socket(socket_, text.data(), text.size(), 0);
  }
  // Whether the server closes the connection (rather than the read timing out); what it
  // sends first is read and dropped.
  bool ClosedByServer() {
    // Data is read and thrown away until the stream ends. Zero bytes mean an orderly close by the
    // other side. A negative result is a timeout or an error, so a connection that was reset
    // counts as false too.
    char buffer[4096];
    for (;;) {
      const auto n = httplib::detail::read_socket(socket_, buffer, sizeof buffer, 0);
      if (n == 0) return true;
      if (n < 0) return false;
    }
  }

 private:
  socket_t socket_ = INVALID_SOCKET;
};

// Connections that send nothing neither need the token nor may hold the workers: an
// ordinary request is answered while eight of them are open, and they are dropped soon.
TEST(ViewerLimits, SilentConnectionsStarveNobodyAndAreDropped) {
  Viewer v(testing::PlainGeneratedHistory());
  std::vector<std::unique_ptr<SilentConnection>> silent;
  for (int i = 0; i < 8; ++i) {
    silent.push_back(std::make_unique<SilentConnection>(v.port));
    ASSERT_TRUE(silent.back()->Open());
  }
  // One more that stops after the first line of a request.
  silent.push_back(std::make_unique<SilentConnection>(v.port));
  ASSERT_TRUE(silent.back()->Open());
  silent.back()->Send("GET /api/meta?token=" + v.token + " HTTP/1.1\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));   // let the server take them
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    httplib::Client fresh("127.0.0.1", v.port);   // a new connection each time
    fresh.set_read_timeout(30, 0);
    auto r = fresh.Get(("/api/meta?token=" + v.token).c_str());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Generous: the fault this catches waited for the silent ones' timeouts (seconds).
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << "round " << round;
  }
  // The server drops them after its short timeout, well before this reader's own 30 s.
  const auto start = std::chrono::steady_clock::now();
  for (auto& s : silent) EXPECT_TRUE(s->ClosedByServer());
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::seconds(kReadTimeoutSeconds + 10));
}

// A parameter's first use over the whole history is no slow request: while its column is
// written the answer is 202 with the model's progress (never the deadline's 503), and the
// same request asked again is answered 200 with the series once it is written.
TEST(ViewerLimits, AColumnOnItsWayAnswers202UntilItIsWritten) {
  Viewer v(testing::PlainGeneratedHistory());
  v.history.SetWindowRows(0);
  v.history.SetLoadWait(std::chrono::milliseconds(0));
  // p2 is in a chart (written by the opening pass), p15 and p16 in none.
  const httplib::Params q = {{"keys", "p2,p15,p16"}, {"points", "300"}};
  const json first = v.GetJson("/api/series", q, 202);
  EXPECT_EQ(first["loading"]["keys"], json::array({"p15", "p16"}));
  json got;
  for (int i = 0; i < 3000; ++i) {
    auto r = v.Get("/api/series", q);
    ASSERT_TRUE(r);
    if (r->status == 200) {
      got = json::parse(r->body);
      break;
    }
    ASSERT_EQ(r->status, 202) << r->body;
    ASSERT_TRUE(json::parse(r->body).contains("loading")) << r->body;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(got.contains("loading"));
  EXPECT_EQ(got, v.history.Series({"p2", "p15", "p16"}, *v.history.Whole(), 300));
}

TEST(ViewerServer, ASecondViewerOnTheSameFileWorks) {
  Viewer a(testing::PlainGeneratedHistory());
  Viewer b(testing::PlainGeneratedHistory());
  EXPECT_NE(a.port, b.port);
  EXPECT_NE(a.token, b.token);
  EXPECT_EQ(a.GetJson("/api/meta")["header"]["records"], b.GetJson("/api/meta")["header"]["records"]);
  EXPECT_EQ(b.Get("/api/meta", {{"token", a.token}})->status, 403) << "each viewer has its own token";
}

TEST(ViewerSource, AnArchiveIsBuiltIntoAWorkspaceThatGoesWithTheViewer) {
  testing::TempDir dir;
  histgen::Options o;
  o.records = 500;
  o.params = 12;
  histgen::Output out = histgen::Generate(o, dir.path(), "A");
  std::string workspace;
  {
    Viewer v(out.htr);
    // The folder that holds the database built from the archive. Its path is remembered here
    // because the viewer, and the source in it, are gone when it is checked again.
    workspace = fs::path(v.source.DbPath()).parent_path().string();
    EXPECT_TRUE(fs::exists(workspace));
    EXPECT_EQ(v.GetJson("/api/meta")["header"]["records"], 500);
    // An export without parameters covers the whole history. It is made here to show that a
    // history living in the workspace can be exported like a file of its own.
    auto r = v.Post("/api/export", {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
  }
  EXPECT_FALSE(fs::exists(workspace));
}

// An archive whose settings history has no bytes opens as one without a settings history:
// the same history, and the export answers alike.
TEST(ViewerSource, AnEmptySettingsHistoryOpensAsAMissingOne) {
  // Status and body of the export for both archives. They are compared with each other at the end,
  // and no particular status is demanded.
  std::vector<std::pair<int, std::string>> answers;
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "no bytes" : "missing");
    testing::TempDir dir;
    histgen::Options o;
    o.records = 50;
    o.params = 4;
    const std::string folder = dir.File("gen");
    histgen::Output out = histgen::Generate(o, folder, "S");
    // The list starts without a settings history. The second round cuts the generated file to zero
    // bytes and adds it, so that entry is the one difference between the two archives.
    std::vector<histgen::ArchiveEntry> files = {{"S.xml", out.xml}, {"S.parhist", out.parhist}};
    if (empty) {
      fs::resize_file(out.sethist, 0);
      files.push_back({"S.sethist", out.sethist});
    }
    // The archive is nested: the files are packed into one named S, and that one is packed into
    // the .htr that the viewer opens.
    histgen::WriteArchive(folder + "/S", files, histgen::ArchiveFormat::k7z, -1, 0);
    const std::string htr = dir.File("S.htr");
    histgen::WriteArchive(htr, {{"S", folder + "/S"}}, histgen::ArchiveFormat::k7z, -1, 0);
    Viewer v(htr);
    EXPECT_EQ(v.GetJson("/api/meta")["header"]["records"], 50);
    auto r = v.Post("/api/export", {});
    ASSERT_TRUE(r);
    answers.emplace_back(r->status, r->body);
  }
  EXPECT_EQ(answers[0], answers[1]);
}

// A server over a history still being prepared: the test moves the preparation along.
class PreparingViewer {
 public:
  // The server gets a preparation in place of a finished history and can be asked at once. The
  // test calls Enter, Ready and Fail itself, so each stage lasts as long as the checks need.
  PreparingViewer() : server(env, preparation, Server::NewToken(env)) {
    port = server.Bind(0);
    const std::string url = server.Url();
    token = url.substr(url.find("token=") + 6);
    thread = std::thread([this] { server.Run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(60, 0);
  }
  ~PreparingViewer() {
    server.Stop();
    thread.join();
  }
  // The status must be 200 in every stage, also after a failure: the stage is told in the body and
  // not by the HTTP code.
  json Status() {
    auto r = client->Get("/api/status", httplib::Params{{"token", token}}, httplib::Headers{});
    EXPECT_TRUE(r);
    if (!r) return json();
    EXPECT_EQ(r->status, 200) << r->body;
    return json::parse(r->body);
  }
  // Every data request of the page, with what it needs: status and body of each.
  std::vector<std::pair<std::string, httplib::Result>> AskForData() {
    // The results are moved into the list, as they cannot be copied. Nothing is checked here,
    // because the expected status depends on the stage and is known to the caller.
    std::vector<std::pair<std::string, httplib::Result>> out;
    for (const std::string path : {"/api/meta", "/api/catalog", "/api/window", "/api/series?keys=p2",
                                   "/api/markers", "/api/grid", "/api/settings", "/api/csv?keys=p2"}) {
      const char* sep = path.find('?') == std::string::npos ? "?" : "&";
      out.emplace_back(path, client->Get((path + sep + "token=" + token).c_str()));
    }
    out.emplace_back("POST /api/export",
                     client->Post(("/api/export?token=" + token).c_str(), "", "text/plain"));
    return out;
  }

  // The preparation is declared before the server that refers to it, so it is built earlier and
  // destroyed later.
  testing::TestEnv env;
  Preparation preparation;
  Server server;
  int port = 0;
  std::string token;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
};

// While the history is prepared the page and its status answer, the data requests say in
// Russian that it is not ready yet; once it is, they answer as ever.
TEST(ViewerPreparation, StatusTellsTheStageAndDataWaitsUntilReady) {
  PreparingViewer v;
  httplib::Client stranger("127.0.0.1", v.port);
  auto refused = stranger.Get("/api/status");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403) << "the status needs the token like every request";
  auto wrongHost = stranger.Get(("/api/status?token=" + v.token).c_str(),
                                httplib::Headers{{"Host", "attacker.example:" + std::to_string(v.port)}});
  ASSERT_TRUE(wrongHost);
  EXPECT_EQ(wrongHost->status, 403);

  json s = v.Status();
  EXPECT_EQ(s["stage"], "starting");
  EXPECT_EQ(s["ready"], false);
  EXPECT_TRUE(s["failure"].is_null());
  // The page is there from the start.
  for (const char* path : {"/", "/app.js"}) {
    auto r = v.client->Get((std::string(path) + "?token=" + v.token).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << path;
  }

  // What the meter held from earlier work is not this stage's progress.
  ProgressMeter& meter = ProgressMeter::Of(ProgressStage::kIndexing);
  meter.Begin(10);
  meter.Set(10);
  v.preparation.Enter(Preparation::Stage::kIndexing);
  s = v.Status();
  EXPECT_EQ(s["stage"], "indexing");
  EXPECT_EQ(s["stageText"], "Индексирование");
  EXPECT_EQ(s["done"], 0);
  EXPECT_EQ(s["total"], 0);
  meter.Begin(3000);
  meter.Set(1200);
  s = v.Status();
  EXPECT_EQ(s["done"], 1200);
  EXPECT_EQ(s["total"], 3000);
  meter.Set(3500);   // a count past an estimated total
  EXPECT_EQ(v.Status()["done"], 3000);

  for (auto& [what, r] : v.AskForData()) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503) << r->body;
    const std::string error = json::parse(r->body).value("error", "");
    EXPECT_NE(error.find("История ещё готовится (Индексирование)"), std::string::npos) << error;
  }

  testing::TestEnv env;
  Source source(env, testing::PlainGeneratedHistory());
  History history(source.DbPath(), source.Path());
  v.preparation.Ready(
      ShownHistory{history, source.Path(), source.Extension(), source.ScratchDir()});
  v.preparation.Fail("late");   // nothing changes a ready history
  v.preparation.Enter(Preparation::Stage::kBuilding);
  s = v.Status();
  EXPECT_EQ(s["stage"], "ready");
  EXPECT_EQ(s["ready"], true);
  EXPECT_TRUE(s["failure"].is_null());
  for (auto& [what, r] : v.AskForData()) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body.substr(0, 300);
  }
}

// A history that cannot be prepared: the status and every data request carry the reason.
TEST(ViewerPreparation, AFailureIsToldWithTheConvertersWords) {
  PreparingViewer v;
  v.preparation.Enter(Preparation::Stage::kUnpacking);
  EXPECT_EQ(v.Status()["stageText"], "Распаковка архива");
  // A whole sentence with a file name and Cyrillic text, so that a shortened or wrongly encoded
  // reason would show in the comparisons.
  const std::string reason = "ошибка распаковки файла .htr a.htr: архив повреждён";
  v.preparation.Fail(reason);
  v.preparation.Enter(Preparation::Stage::kBuilding);   // too late: it failed
  json s = v.Status();
  EXPECT_EQ(s["stage"], "failed");
  EXPECT_EQ(s["ready"], false);
  EXPECT_EQ(s["failure"], reason);
  for (auto& [what, r] : v.AskForData()) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(r);
    // The code is the same as during preparation, so it is the reason in the body that tells a
    // failed history from one still on its way.
    EXPECT_EQ(r->status, 503);
    EXPECT_NE(r->body.find(reason), std::string::npos) << r->body;
  }
}

}  // namespace
}  // namespace histconv::view
