// The viewer's web server: the embedded page and a JSON interface over a History, on
// 127.0.0.1 only. Every request must carry the viewer's token (the query parameter "token"
// or the header "X-Histview-Token"); any other is refused with 403, as is a request whose
// Host is not this server's own address (a page of another site reached through its name).
// The server answers while the history is still being prepared: GET /api/status tells the
// stage and its progress, the page and its files are served, and the data requests answer
// 503 with a Russian text until the history is ready.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "histview/model/history.h"
#include "histview/session/preparation.h"
#include "histview/session/service.h"
#include "platform/env.h"

namespace httplib {
struct Request;
struct Response;
}

namespace histconv::view {

class HttpServer;

class Server : public Service {
 public:
  // Serves the history that preparation makes ready, from the start on.
  Server(Env& env, Preparation& preparation, std::string token);
  // Serves a history that is ready. sourcePath/extension: the source as the user named it
  // (for the export); scratch: a private folder ending with "/" for exported files.
  Server(Env& env, History& history, std::string token, std::string sourcePath,
         std::string extension, std::string scratch);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds to 127.0.0.1 at the port (0: a free one) and returns the port. Throws Error.
  int Bind(int port);
  // Serves until Stop (from any thread, a request of the page's "close" button included).
  void Run() override;
  void Stop() override;
  // http://127.0.0.1:PORT/?token=T
  std::string Url() const;
  // Answers the requests of one connection given as bytes, in this thread and without a
  // socket (HttpServer::AnswerBytes), as Run would answer them: for fuzzing and tests. The
  // port their Host must name is the bound one (0 before Bind).
  std::string AnswerBytes(std::string_view requests);

  // A token of 128 random bits, as 32 hexadecimal digits.
  static std::string NewToken(Env& env);

 private:
  // One endpoint of the interface: its method, its path (a pattern) and its answer.
  struct Endpoint {
    enum Method { kGet, kPost } method;
    const char* path;
    void (Server::*answer)(const httplib::Request&, httplib::Response&);
  };
  static std::span<const Endpoint> Endpoints();
  // The admission of requests, the answers to failures, the endpoints.
  void Install();
  // Whether a request may be answered: addressed to this server's own host, and with the
  // token unless it asks for one of the page's own files; else it is answered with 403 here.
  bool Admit(const httplib::Request& req, httplib::Response& res);

  void Page(const httplib::Request& req, httplib::Response& res);
  void PageFile(const httplib::Request& req, httplib::Response& res);
  void StatusAnswer(const httplib::Request& req, httplib::Response& res);
  void MetaAnswer(const httplib::Request& req, httplib::Response& res);
  void CatalogAnswer(const httplib::Request& req, httplib::Response& res);
  void WindowAnswer(const httplib::Request& req, httplib::Response& res);
  void SeriesAnswer(const httplib::Request& req, httplib::Response& res);
  void MarkersAnswer(const httplib::Request& req, httplib::Response& res);
  void GridAnswer(const httplib::Request& req, httplib::Response& res);
  void SettingsAnswer(const httplib::Request& req, httplib::Response& res);
  void CsvAnswer(const httplib::Request& req, httplib::Response& res);
  void ExportAnswer(const httplib::Request& req, httplib::Response& res);
  void DownloadAnswer(const httplib::Request& req, httplib::Response& res);
  void CloseAnswer(const httplib::Request& req, httplib::Response& res);
  // The history, or NotReady (503) while it is prepared or when it failed.
  const ShownHistory& Shown() const;

  Env& env_;
  std::unique_ptr<Preparation> ownPreparation_;   // of a history ready from the start
  Preparation& preparation_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<HttpServer> http_;
  std::mutex exportMutex_;
  std::vector<std::pair<std::string, std::string>> files_;   // exported: path, name
  int exports_ = 0;
  std::mutex closeMutex_;
  std::thread closer_;   // stops the server after the "close" request was answered
};

}  // namespace histconv::view
