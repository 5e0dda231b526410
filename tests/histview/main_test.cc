#include "histview/main.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// First: on Windows the HTTP library needs <winsock2.h> ahead of any <windows.h>.
#include <httplib.h>
#include <nlohmann/json.hpp>
#include "histgen/generate.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

// A recording environment whose interrupt (Ctrl+C) the test gives itself, and whose console
// the test reads while the viewer runs on another thread.
class MainEnv : public testing::TestEnv {
 public:
  void WriteLine(std::string_view text) override {
    std::lock_guard lock(mutex);
    TestEnv::WriteLine(text);
  }
  void OnInterrupt(std::function<void()> fn) override {
    std::lock_guard lock(mutex);
    interrupt = std::move(fn);
  }
  std::optional<std::string> FirstLine() {
    std::lock_guard lock(mutex);
    if (console.empty()) return std::nullopt;
    return console.front();
  }
  void Interrupt() {
    std::lock_guard lock(mutex);
    if (interrupt) interrupt();
  }

  std::mutex mutex;
  std::function<void()> interrupt;
};

// A port nobody listens on at the moment: bound, listened on and closed again (the socket
// is closed only by the end of listening).
int FreePort() {
  httplib::Server probe;
  const int port = probe.bind_to_any_port("127.0.0.1");
  std::thread listening([&] { probe.listen_after_bind(); });
  while (!probe.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  probe.stop();
  listening.join();
  return port;
}

// Runs histview's entry point on the arguments until it prints its address, waits until the
// history is prepared (or failed), asks for the history's description when it is ready, then
// interrupts it. Returns the exit code and the address (empty when the viewer ended without
// one); *last gets the last status the viewer told.
std::pair<int, std::string> RunViewer(MainEnv& env, const std::vector<std::string>& args,
                                      nlohmann::json* last = nullptr) {
  std::packaged_task<int()> task([&] { return Main(env, args); });
  std::future<int> code = task.get_future();
  std::thread viewer(std::move(task));
  std::string url;
  for (int i = 0; i < 600 && url.empty(); ++i) {
    if (code.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
    if (auto line = env.FirstLine()) url = line->substr(0, line->find('\n'));
  }
  if (!url.empty()) {
    // Once it answers, the server runs: the interrupt then ends it.
    const auto hostStart = url.find("//") + 2;
    const auto pathStart = url.find('/', hostStart);
    const std::string host = url.substr(hostStart, pathStart - hostStart);
    httplib::Client client(host.substr(0, host.find(':')), std::stoi(host.substr(host.find(':') + 1)));
    client.set_read_timeout(30, 0);
    const std::string token = url.substr(url.find("token="));
    nlohmann::json status;
    for (int i = 0; i < 600; ++i) {
      auto r = client.Get(("/api/status?" + token).c_str());
      EXPECT_TRUE(r && r->status == 200) << url;
      if (!r) break;
      status = nlohmann::json::parse(r->body);
      if (status["ready"] == true || status["stage"] == "failed") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (last) *last = status;
    if (status["ready"] == true) {
      auto r = client.Get(("/api/meta?" + token).c_str());
      EXPECT_TRUE(r && r->status == 200) << url;
    }
    env.Interrupt();
  }
  viewer.join();
  return {code.get(), url};
}

TEST(ViewerMain, OptionsInAnyOrder) {
  testing::TempDir dir;
  histgen::Options o;
  o.records = 200;
  o.params = 8;
  const std::string src = histgen::Generate(o, dir.path(), "M").htr;
  struct Case {
    std::vector<std::string> args;   // "PORT": a free port
    bool browser;
  };
  const std::vector<Case> cases = {
      {{src}, true},
      {{"--no-browser", src}, false},
      {{src, "--no-browser"}, false},
      {{"--port", "PORT", src}, true},
      {{src, "--port", "PORT", "--no-browser"}, false},
      {{"--no-browser", "--port", "PORT", src}, false},
  };
  for (Case c : cases) {
    std::string shown;
    int port = 0;   // 0: any
    for (auto& a : c.args) {
      shown += (a == src ? std::string("SRC") : a) + " ";
      // A fresh port each time: a port that served connections may wait a while before it
      // can be listened on again.
      if (a == "PORT") a = std::to_string(port = FreePort());
    }
    SCOPED_TRACE(shown);
    MainEnv env;
    auto [code, url] = RunViewer(env, c.args);
    EXPECT_EQ(code, 0) << (env.error_lines.empty() ? "" : env.error_lines.back());
    ASSERT_FALSE(url.empty()) << "no address printed";
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    if (port != 0) {
      EXPECT_NE(url.find(":" + std::to_string(port) + "/?token="), std::string::npos) << url;
    }
    if (c.browser) {
      EXPECT_EQ(env.opened_urls, std::vector<std::string>{url});
    } else {
      EXPECT_TRUE(env.opened_urls.empty());
    }
  }
}

TEST(ViewerMain, CommandLinesItCannotReadStartNothing) {
  testing::TempDir dir;
  const std::string src = dir.File("h.his");   // never opened: the line fails first
  struct Case {
    std::vector<std::string> args;
    std::string message;   // part of the error output
  };
  const std::vector<Case> cases = {
      {{}, "Использование"},
      {{"--no-browser"}, "Использование"},
      {{"--port"}, "--port без номера"},
      {{src, "--port"}, "--port без номера"},
      {{"--port", "x", src}, "неверный порт x"},
      {{"--port", "70000", src}, "неверный порт 70000"},
      {{"--port", "-1", src}, "неверный порт -1"},
      {{"--port", "80x", src}, "неверный порт 80x"},
      {{src, "other.his"}, "лишний аргумент other.his"},
      {{"--browser", src}, "лишний аргумент --browser"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    MainEnv env;
    EXPECT_EQ(Main(env, c.args), 2);
    std::string errors;
    for (const auto& line : env.error_lines) errors += line + "\n";
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_TRUE(env.console.empty()) << "no address";
    EXPECT_TRUE(env.opened_urls.empty());
    EXPECT_FALSE(env.interrupt);
  }
  for (const char* help : {"--help", "-h"}) {
    MainEnv env;
    EXPECT_EQ(Main(env, {help, src}), 0);
    EXPECT_NE(env.ConsoleText().find("--no-browser"), std::string::npos);
  }
  // A source that is not there, or not a history by its name: 1 at once, with the reason,
  // and no address.
  for (const std::string& missing : {src, dir.File("h.txt")}) {
    MainEnv env;
    EXPECT_EQ(Main(env, {"--no-browser", missing}), 1);
    ASSERT_FALSE(env.error_lines.empty());
    EXPECT_NE(env.error_lines.back().find(missing.substr(missing.size() - 4)), std::string::npos)
        << env.error_lines.back();
    EXPECT_TRUE(env.console.empty());
  }
}

// A source that turns out not to be a history once it is read: the address is already out,
// so the page learns the reason from the status; the viewer ends with 1 when told to.
TEST(ViewerMain, ASourceThatCannotBePreparedIsToldOnThePage) {
  testing::TempDir dir;
  const std::string his = dir.File("text.his");
  {
    std::ofstream out(his, std::ios::binary);
    out << "this is not a database\n";
  }
  histgen::Options o;
  o.records = 50;
  o.params = 4;
  const std::string htr = histgen::Generate(o, dir.path(), "B").htr;
  {
    // An archive cut short: its unpacking fails.
    std::ifstream in(htr, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir.File("cut.htr"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  struct Case {
    std::string path;
    std::string reason;   // part of the failure text
  };
  for (const Case& c : {Case{his, "SQLite"}, Case{dir.File("cut.htr"), "распаковки"}}) {
    SCOPED_TRACE(c.path);
    MainEnv env;
    nlohmann::json status;
    auto [code, url] = RunViewer(env, {"--no-browser", c.path}, &status);
    ASSERT_FALSE(url.empty());
    EXPECT_EQ(status["stage"], "failed") << status;
    EXPECT_EQ(status["ready"], false);
    EXPECT_NE(status["failure"].get<std::string>().find(c.reason), std::string::npos) << status;
    EXPECT_EQ(code, 1);
    ASSERT_FALSE(env.error_lines.empty());
    EXPECT_NE(env.error_lines.back().find(c.reason), std::string::npos) << env.error_lines.back();
  }
}

}  // namespace
}  // namespace histconv::view
