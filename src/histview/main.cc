#include "histview/main.h"

#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "common/progress_meter.h"
#include "histview/model/history.h"
#include "histview/server.h"
#include "histview/session/ending.h"
#include "histview/session/preparation.h"
#include "histview/session/source.h"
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
  // What can be told at once ends the viewer before it prints an address.
  try {
    Source::CheckNamed(env, *options->source);
  } catch (const std::exception& e) {
    env.WriteErrorLine(std::string("histview: ") + e.what());
    return 1;
  }
  // Registered before any work starts, so that an end asked for at any stage is heard.
  auto ending = std::make_shared<Ending>(env);
  env.OnInterrupt([ending] { ending->Interrupt(); });
  struct Finish {
    Ending& ending;
    ~Finish() { ending.Finished(); }
  } finish{*ending};
  Preparation preparation;
  // Made on the preparing thread, destroyed here after it ended and the server stopped.
  std::optional<Source> source;
  std::optional<History> history;
  bool failed = false;
  std::thread preparing;
  try {
    Server server(env, preparation, Server::NewToken(env));
    server.Bind(options->port);
    // The address comes first, within a moment of the start: the page shows how the
    // history's preparation goes and draws it once it is ready.
    env.WriteLine(server.Url());
    if (options->browser) {
      try {
        env.OpenBrowser(server.Url());
      } catch (const Error& e) {
        env.Trace(e.what(), false);
        env.WriteErrorLine("histview: браузер не открылся; откройте адрес выше вручную");
      }
    }
    // The converter's stages count into their meters only while someone watches.
    ProgressMeter::SetWatched(true);
    preparing = std::thread([&] {
      try {
        source.emplace(env, *options->source, &ending->ForSource(), &preparation);
        preparation.Enter(Preparation::Stage::kIndexing);
        // The opening pass counts into the "indexing" meter that the page shows.
        IndexProgress progress = [](uint64_t done, uint64_t total) {
          ProgressMeter& meter = ProgressMeter::Of(ProgressStage::kIndexing);
          if (done == 0) {
            meter.Begin(total);
          } else {
            meter.Set(done);
          }
        };
        history.emplace(source->DbPath(), source->Path(),
                        HistoryOptions{&env, source->ScratchDir(), progress});
        for (const std::string& notice : source->Notices()) history->AddProblem(notice);
        ending->Prepared();
        preparation.Ready(ShownHistory{*history, source->Path(), source->Extension(),
                                       source->ScratchDir()});
      } catch (const std::exception& e) {
        // The workspace of an archive goes at once; the page shows the reason.
        history.reset();
        source.reset();
        failed = true;
        env.WriteErrorLine(std::string("histview: ") + e.what());
        ending->Prepared();
        preparation.Fail(e.what());
      } catch (...) {
        history.reset();
        source.reset();
        failed = true;
        ending->Prepared();
        preparation.Fail("неизвестная ошибка");
      }
    });
    ending->Serve(server);
    preparing.join();
    return failed ? 1 : 0;
  } catch (const std::exception& e) {
    if (preparing.joinable()) preparing.join();
    env.WriteErrorLine(std::string("histview: ") + e.what());
    return 1;
  }
}

int RunMain(int argc, char** argv) {
  return Main(Env::Default(), ProgramArguments(argc, argv));
}

}  // namespace histconv::view
