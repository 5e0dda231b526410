#include "histview/main.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// First: on Windows the HTTP library needs <winsock2.h> ahead of any <windows.h>.
#include <httplib.h>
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

// Runs histview's entry point on the arguments until it prints its address, asks that
// address for the history's description, then interrupts it. Returns the exit code and the
// address (empty when the viewer ended without one).
std::pair<int, std::string> RunViewer(MainEnv& env, const std::vector<std::string>& args) {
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
    auto r = client.Get(("/api/meta?" + url.substr(url.find("token="))).c_str());
    EXPECT_TRUE(r && r->status == 200) << url;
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
  // A source that cannot be shown: 1, with the reason.
  MainEnv env;
  EXPECT_EQ(Main(env, {"--no-browser", src}), 1);
  ASSERT_FALSE(env.error_lines.empty());
  EXPECT_NE(env.error_lines.back().find("h.his"), std::string::npos) << env.error_lines.back();
  EXPECT_TRUE(env.console.empty());
}

}  // namespace
}  // namespace histconv::view
