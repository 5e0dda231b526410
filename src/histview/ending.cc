#include "histview/ending.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace histconv::view {

void Ending::Interrupt() {
  Server* server = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (requested_) return;
    requested_ = true;
    server = server_;
  }
  if (server == nullptr) {
    abandonment_.Abandon();
    env_.WriteErrorLine("histview: прервано до начала показа; временные файлы удалены");
    // The source's work may still run on this process's other threads: nothing of theirs
    // is to be finished, flushed or destroyed.
    std::_Exit(0);
  }
  // A stop that comes before the server runs is lost: repeat it until the serving ended.
  while (!served_) {
    server->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Ending::Serve(Server& server) {
  {
    std::lock_guard lock(mutex_);
    if (requested_) {
      served_ = true;
      return;
    }
    server_ = &server;
  }
  server.Run();
  served_ = true;
}

}  // namespace histconv::view
