#include "histview/main.h"

#include <charconv>
#include <exception>
#include <memory>
#include <optional>

#include "histview/ending.h"
#include "histview/history.h"
#include "histview/server.h"
#include "histview/source.h"
#include "platform/command_line.h"

namespace histconv::view {

namespace {

constexpr const char* kUsage =
    "Использование: histview [--port N] [--no-browser] ФАЙЛ\n"
    "  ФАЙЛ          база данных истории .his (только чтение) или архив истории .htr\n"
    "  --port N      порт на 127.0.0.1 (по умолчанию свободный)\n"
    "  --no-browser  не открывать браузер\n"
    "Первая строка вывода: адрес страницы с ключом доступа. Завершение: Ctrl+C или кнопка\n"
    "«Закрыть» на странице.";

struct Options {
  std::optional<std::string> source;
  int port = 0;
  bool browser = true;
};

std::optional<Options> ParseOptions(Env& env, const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      env.WriteLine(kUsage);
      return std::nullopt;
    }
    if (a == "--no-browser") {
      o.browser = false;
    } else if (a == "--port") {
      if (i + 1 >= args.size()) {
        env.WriteErrorLine("histview: --port без номера порта");
        return std::nullopt;
      }
      const std::string& v = args[++i];
      int port = -1;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535) {
        env.WriteErrorLine("histview: неверный порт " + v);
        return std::nullopt;
      }
      o.port = port;
    } else if (!o.source && !(a.size() > 1 && a[0] == '-' && a[1] == '-')) {
      o.source = a;
    } else {
      env.WriteErrorLine("histview: лишний аргумент " + a + "\n" + kUsage);
      return std::nullopt;
    }
  }
  if (!o.source) {
    env.WriteErrorLine(kUsage);
    return std::nullopt;
  }
  return o;
}

}  // namespace

int Main(Env& env, const std::vector<std::string>& args) {
  std::optional<Options> options = ParseOptions(env, args);
  if (!options) {
    for (const auto& a : args) {
      if (a == "--help" || a == "-h") return 0;
    }
    return 2;
  }
  // Registered before any work starts, so that an end asked for at any stage is heard.
  auto ending = std::make_shared<Ending>(env);
  env.OnInterrupt([ending] { ending->Interrupt(); });
  struct Finish {
    Ending& ending;
    ~Finish() { ending.Finished(); }
  } finish{*ending};
  try {
    Source source(env, *options->source, &ending->ForSource());
    History history(source.DbPath(), source.Path(), HistoryOptions{&env, source.ScratchDir(), {}});
    for (const std::string& notice : source.Notices()) history.AddProblem(notice);
    Server server(env, history, Server::NewToken(env), source.Path(), source.Extension(),
                  source.ScratchDir());
    server.Bind(options->port);
    env.WriteLine(server.Url());
    if (options->browser && !env.OpenBrowser(server.Url())) {
      env.WriteErrorLine("histview: браузер не открылся; откройте адрес выше вручную");
    }
    ending->Serve(server);
    return 0;
  } catch (const std::exception& e) {
    env.WriteErrorLine(std::string("histview: ") + e.what());
    return 1;
  }
}

int RunMain(int argc, char** argv) {
  return Main(Env::Default(), ProgramArguments(argc, argv));
}

}  // namespace histconv::view
