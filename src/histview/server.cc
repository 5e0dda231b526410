#include "histview/server.h"

#include <charconv>
#include <cstdio>
#include <sstream>

// First: on Windows the HTTP library needs <winsock2.h> ahead of any <windows.h>.
#include "histview/http_server.h"

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "histview/assets.h"
#include "histview/connection_limits.h"
#include "histview/model/request_limits.h"
#include "histview/session/export_window.h"
#include "histview/store/request_deadline.h"
#include "platform/listen_socket.h"
#include "text/date_text.h"

namespace histconv::view {

namespace {

using nlohmann::json;

// A data request before the history is ready (or after it failed): 503 with its text.
class NotReady : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool SameToken(const std::string& a, const std::string& b) {
  // Compared in time that does not depend on where the texts differ.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The page's own files but the page itself: the same bytes in every viewer, holding neither
// data nor the token. The Host check alone guards them, so that the page's modules can import
// one another by plain relative addresses, which carry no token.
bool IsPageFile(const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path == "/index.html") return false;
  for (const Asset& a : Assets()) {
    if (path.compare(1, std::string::npos, a.name) == 0) return true;
  }
  return false;
}

const char* ContentType(std::string_view name) {
  auto ends = [&](std::string_view ext) {
    return name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

void SendJson(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, json{{"error", message}}, status);
}

int64_t IntParam(const httplib::Request& req, const char* name, int64_t fallback) {
  if (!req.has_param(name)) return fallback;
  const std::string text = req.get_param_value(name);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw RequestError(std::string("параметр ") + name + " не является целым числом: " + text);
  }
  return v;
}

// The window of a request: "from" and "to" in seconds; missing bounds are the history's.
Window RequestWindow(const History& history, const httplib::Request& req) {
  auto whole = history.Whole();
  if (!whole) throw RequestError("в истории нет записей");
  return Window{IntParam(req, "from", whole->from), IntParam(req, "to", whole->to)};
}

std::string BoundText(int64_t unixSeconds) {
  auto dt = FromUnixSeconds(static_cast<uint64_t>(std::max<int64_t>(unixSeconds, 0)));
  return dt ? NormalisedText(*dt) : std::string();
}

// The answer to a request whose handler threw: 400 for what the user asked, 503 for a
// request out of time or before the history is ready, 500 for anything else.
void AnswerFailure(const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
  try {
    std::rethrow_exception(ep);
  } catch (const RequestError& e) {
    SendError(res, 400, e.what());
  } catch (const RequestTimeout& e) {
    SendError(res, 503, e.what());
  } catch (const NotReady& e) {
    res.set_header("Retry-After", "1");
    SendError(res, 503, e.what());
  } catch (const std::exception& e) {
    SendError(res, 500, e.what());
  } catch (...) {
    SendError(res, 500, "unknown failure");
  }
}

// Two hexadecimal digits of a byte, from the given alphabet ("0123456789abcdef" or upper).
void AppendHex(std::string& out, unsigned char c, const char* digits) {
  out += digits[c >> 4];
  out += digits[c & 15];
}

// RFC 5987 form of a UTF-8 file name for Content-Disposition.
std::string Disposition(const std::string& name) {
  std::string ascii, encoded;
  for (unsigned char c : name) {
    const bool plain = std::isalnum(c) || c == '.' || c == '-' || c == '_';
    ascii += plain ? static_cast<char>(c) : '_';
    if (plain) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      AppendHex(encoded, c, "0123456789ABCDEF");
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

// The parameter keys of a request: "keys", comma-separated, empty ones skipped.
std::vector<std::string> RequestKeys(const httplib::Request& req) {
  std::vector<std::string> keys;
  std::stringstream list(req.get_param_value("keys"));
  for (std::string key; std::getline(list, key, ',');) {
    if (!key.empty()) keys.push_back(key);
  }
  return keys;
}

// The page of a paged table a request asks for: "offset" (0) and "limit" (100, 1 to 1000).
struct PageAsk {
  int64_t offset;
  int limit;
};

PageAsk RequestPage(const httplib::Request& req) {
  const int64_t limit = IntParam(req, "limit", 100);
  if (limit < 1 || limit > 1000) throw RequestError("limit должен быть от 1 до 1000");
  return PageAsk{IntParam(req, "offset", 0), static_cast<int>(limit)};
}

}  // namespace

Server::Server(Env& env, Preparation& preparation, std::string token)
    : env_(env),
      preparation_(preparation),
      token_(std::move(token)),
      http_(std::make_unique<HttpServer>()) {
  Install();
}

Server::Server(Env& env, History& history, std::string token, std::string sourcePath,
               std::string extension, std::string scratch)
    : env_(env),
      ownPreparation_(std::make_unique<Preparation>(ShownHistory{
          history, std::move(sourcePath), std::move(extension), std::move(scratch)})),
      preparation_(*ownPreparation_),
      token_(std::move(token)),
      http_(std::make_unique<HttpServer>()) {
  Install();
}

const ShownHistory& Server::Shown() const {
  if (const ShownHistory* shown = preparation_.Shown()) return *shown;
  const Preparation::Status status = preparation_.Read();
  if (status.stage == Preparation::Stage::kFailed) {
    throw NotReady("История не открыта: " + status.failure);
  }
  throw NotReady(std::string("История ещё готовится (") +
                 Preparation::StageName(status.stage) + "): повторите запрос позже");
}

Server::~Server() {
  std::lock_guard lock(closeMutex_);
  if (closer_.joinable()) closer_.join();
}

std::string Server::NewToken(Env& env) {
  const std::string bytes = env.RandomBytes(16);
  std::string token;
  for (unsigned char c : bytes) AppendHex(token, c, "0123456789abcdef");
  return token;
}

int Server::Bind(int port) {
  if (port < 0 || port > 65535) throw Error("порт должен быть от 0 до 65535");
  if (port == 0) {
    port_ = http_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw Error("не удалось открыть порт на 127.0.0.1");
  } else {
    if (!http_->bind_to_port("127.0.0.1", port)) {
      throw Error("порт " + std::to_string(port) + " на 127.0.0.1 занят или недоступен");
    }
    port_ = port;
  }
  return port_;
}

void Server::Run() { http_->listen_after_bind(); }

void Server::Stop() { http_->stop(); }

std::string Server::AnswerBytes(std::string_view requests) {
  // The requests set their deadline on the thread that serves them, here the caller's: it
  // ends with them.
  struct EndDeadline {
    ~EndDeadline() { RequestDeadline::Clear(); }
  } end;
  return http_->AnswerBytes(requests, port_);
}

std::string Server::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

std::span<const Server::Endpoint> Server::Endpoints() {
  static const Endpoint endpoints[] = {
      // The page and its files, by exact name only.
      {Endpoint::kGet, "/", &Server::Page},
      {Endpoint::kGet, R"(/([A-Za-z0-9_.\-]+))", &Server::PageFile},
      {Endpoint::kGet, "/api/status", &Server::StatusAnswer},
      {Endpoint::kGet, "/api/meta", &Server::MetaAnswer},
      {Endpoint::kGet, "/api/catalog", &Server::CatalogAnswer},
      {Endpoint::kGet, "/api/window", &Server::WindowAnswer},
      {Endpoint::kGet, "/api/series", &Server::SeriesAnswer},
      {Endpoint::kGet, "/api/markers", &Server::MarkersAnswer},
      {Endpoint::kGet, "/api/grid", &Server::GridAnswer},
      {Endpoint::kGet, "/api/settings", &Server::SettingsAnswer},
      {Endpoint::kGet, "/api/csv", &Server::CsvAnswer},
      {Endpoint::kPost, "/api/export", &Server::ExportAnswer},
      {Endpoint::kGet, "/api/download", &Server::DownloadAnswer},
      {Endpoint::kPost, "/api/close", &Server::CloseAnswer},
  };
  return endpoints;
}

void Server::Install() {
  httplib::Server& http = *http_;
  // No address or port reuse: a port another program (or another viewer) listens on is a
  // failure to bind, never a shared port.
  http.set_socket_options([](socket_t socket) { MakeListenerExclusive(socket); });
  LimitConnections(http);
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return Admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                           : httplib::Server::HandlerResponse::Handled;
  });
  http.set_exception_handler(AnswerFailure);
  for (const Endpoint& e : Endpoints()) {
    auto handler = [this, answer = e.answer](const httplib::Request& req,
                                             httplib::Response& res) { (this->*answer)(req, res); };
    if (e.method == Endpoint::kGet) {
      http.Get(e.path, handler);
    } else {
      http.Post(e.path, handler);
    }
  }
}

bool Server::Admit(const httplib::Request& req, httplib::Response& res) {
  RequestDeadline::Start(kRequestTime);
  // Every answer is whole: the library would cut any answer to the ranges a request names
  // (a refusal, or a file beyond its end, too) and mark it partial or not as it happens.
  // The request is the library's own object, handed here as const; dropping its ranges
  // leaves it a request for the whole answer.
  const_cast<httplib::Request&>(req).ranges.clear();
  const std::string host = req.get_header_value("Host");
  const std::string port = std::to_string(port_);
  const bool ownHost = host == "127.0.0.1:" + port || host == "localhost:" + port;
  std::string token = req.get_param_value("token");
  if (token.empty()) token = req.get_header_value("X-Histview-Token");
  if (!ownHost || (!IsPageFile(req.path) && !SameToken(token, token_))) {
    res.status = 403;
    res.set_content("403: this viewer needs the address it printed, with its token.\n",
                    "text/plain; charset=utf-8");
    return false;
  }
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  return true;
}

void Server::Page(const httplib::Request&, httplib::Response& res) {
  for (const Asset& a : Assets()) {
    if (std::string_view(a.name) != "index.html") continue;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
    res.set_content(std::string(a.Bytes()), ContentType(a.name));
    return;
  }
  res.status = 404;
}

void Server::PageFile(const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches[1];
  for (const Asset& a : Assets()) {
    if (name == a.name && name != "index.html") {
      res.set_content(std::string(a.Bytes()), ContentType(a.name));
      return;
    }
  }
  SendError(res, 404, "нет такого файла");
}

void Server::StatusAnswer(const httplib::Request&, httplib::Response& res) {
  const Preparation::Status status = preparation_.Read();
  json body{{"stage", Preparation::StageKey(status.stage)},
            {"stageText", Preparation::StageName(status.stage)},
            {"done", status.done},
            {"total", status.total},
            {"ready", status.stage == Preparation::Stage::kReady},
            {"failure", nullptr}};
  if (status.stage == Preparation::Stage::kFailed) body["failure"] = status.failure;
  SendJson(res, body);
}

void Server::MetaAnswer(const httplib::Request&, httplib::Response& res) {
  SendJson(res, Shown().history.Meta());
}

void Server::CatalogAnswer(const httplib::Request&, httplib::Response& res) {
  SendJson(res, Shown().history.Catalog());
}

void Server::WindowAnswer(const httplib::Request& req, httplib::Response& res) {
  const History& history = Shown().history;
  Window w = history.ParseWindow(req.get_param_value("from"), req.get_param_value("to"));
  SendJson(res, json{{"from", w.from}, {"to", w.to}, {"fromText", BoundText(w.from)},
                     {"toText", BoundText(w.to)}});
}

void Server::SeriesAnswer(const httplib::Request& req, httplib::Response& res) {
  History& history = Shown().history;
  const std::vector<std::string> keys = RequestKeys(req);
  const int64_t points = IntParam(req, "points", 1000);
  CheckSeriesRequest(keys.size(), points);
  const json series = history.Series(keys, RequestWindow(history, req), static_cast<int>(points));
  // 202: some columns are still being written for their first use (the answer says how
  // far that has come); asked again, the same request gives them once they are.
  SendJson(res, series, series.contains("loading") ? 202 : 200);
}

void Server::MarkersAnswer(const httplib::Request& req, httplib::Response& res) {
  const History& history = Shown().history;
  const int64_t limit = IntParam(req, "limit", 500);
  CheckMarkersRequest(limit);
  SendJson(res, history.Markers(RequestWindow(history, req), static_cast<int>(limit)));
}

void Server::GridAnswer(const httplib::Request& req, httplib::Response& res) {
  const History& history = Shown().history;
  const PageAsk page = RequestPage(req);
  SendJson(res, history.GridPage(RequestWindow(history, req), page.offset, page.limit));
}

void Server::SettingsAnswer(const httplib::Request& req, httplib::Response& res) {
  const History& history = Shown().history;
  const PageAsk page = RequestPage(req);
  SendJson(res, history.SettingChanges(page.offset, page.limit));
}

void Server::CsvAnswer(const httplib::Request& req, httplib::Response& res) {
  const History& history = Shown().history;
  auto csv = std::make_shared<WindowCsv>(history.Csv(RequestKeys(req), RequestWindow(history, req)));
  res.set_header("Content-Disposition", Disposition(csv->FileName()));
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider("text/csv; charset=utf-8",
                                   [csv](size_t, httplib::DataSink& sink) {
                                     csv->Write([&](std::string_view block) {
                                       return sink.write(block.data(), block.size());
                                     });
                                     sink.done();
                                     return true;
                                   });
}

void Server::ExportAnswer(const httplib::Request& req, httplib::Response& res) {
  const ShownHistory& shown = Shown();
  const History& history = shown.history;
  const Window asked = RequestWindow(history, req);
  const Window w = history.CheckWindow(asked.from, asked.to);
  std::lock_guard lock(exportMutex_);
  const std::string folder = shown.scratch + "export" + std::to_string(++exports_) + "/";
  env_.MakeDirs(folder);
  ExportedWindow e = ExportWindow(env_, shown.sourcePath, history.DbPath(), shown.extension,
                                  BoundText(w.from), BoundText(w.to), folder);
  if (e.code != 0) {
    SendError(res, 422, "экспорт не выполнен (код " + std::to_string(e.code) + "): " + e.message);
    return;
  }
  json files = json::array();
  for (const auto& [path, name] : {std::pair{e.xmlPath, e.xmlName}, {e.reportPath, e.reportName}}) {
    files_.emplace_back(path, name);
    files.push_back(json{{"id", files_.size() - 1}, {"name", name}});
  }
  SendJson(res, json{{"from", BoundText(w.from)}, {"to", BoundText(w.to)}, {"files", files}});
}

void Server::DownloadAnswer(const httplib::Request& req, httplib::Response& res) {
  const int64_t id = IntParam(req, "id", -1);
  std::pair<std::string, std::string> file;
  {
    std::lock_guard lock(exportMutex_);
    if (id < 0 || id >= static_cast<int64_t>(files_.size())) {
      throw RequestError("нет такого файла экспорта");
    }
    file = files_[static_cast<size_t>(id)];
  }
  // Streamed from the file: an export can be larger than memory should hold. Opened
  // through the platform, which passes the UTF-8 name (with its Cyrillic) to the system
  // whole.
  std::shared_ptr<std::FILE> in;
  try {
    in.reset(env_.OpenFileForRead(file.first).release(), StdioFileClose());
  } catch (const FileError&) {
    throw Error("файл экспорта не читается");
  }
  const auto size = static_cast<size_t>(env_.FileLength(file.first));
  res.set_header("Content-Disposition", Disposition(file.second));
  res.set_header("Cache-Control", "no-store");
  const bool xml = file.second.size() > 4 && file.second.substr(file.second.size() - 4) == ".xml";
  res.set_content_provider(
      size, xml ? "application/xml" : "text/plain; charset=utf-8",
      [this, in](size_t offset, size_t length, httplib::DataSink& sink) {
        std::vector<char> buffer(std::min<size_t>(length, 1 << 16));
        try {
          env_.SeekFile(in.get(), offset);
        } catch (const FileError&) {
          return false;
        }
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (got == 0) return false;
        sink.write(buffer.data(), got);
        return true;
      });
}

void Server::CloseAnswer(const httplib::Request&, httplib::Response& res) {
  SendJson(res, json{{"closing", true}});
  // Stopping waits for running requests: let this one finish first.
  std::lock_guard lock(closeMutex_);
  if (!closer_.joinable()) closer_ = std::thread([this] { Stop(); });
}

}  // namespace histconv::view
