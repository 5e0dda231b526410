#include "histview/session/ending.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace histconv::view {

void Ending::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    if (requested_ || finished_) return;
    requested_ = true;
    if (!prepared_) AbandonAndExit();
    if (server_ == nullptr) return;   // Serve sees the request before it lets the server run
  }
  // A stop that comes before the server runs is lost: repeat it until the serving ended.
  // The server is touched only under the lock, which Serve takes before it lets it go.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (server_ == nullptr) return;
      server_->Stop();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Ending::Serve(Service& server) {
  {
    std::lock_guard lock(mutex_);
    if (requested_) return;
    server_ = &server;
  }
  server.Run();
  std::lock_guard lock(mutex_);
  server_ = nullptr;
  if (!prepared_) AbandonAndExit();
}

void Ending::Prepared() {
  std::lock_guard lock(mutex_);
  prepared_ = true;
}

void Ending::AbandonAndExit() {
  abandonment_.Abandon();
  env_.WriteErrorLine("histview: прервано до начала показа; временные файлы удалены");
  // The source's work still runs on another thread of this process: nothing of its is to
  // be finished, flushed or destroyed.
  std::_Exit(0);
}

void Ending::Finished() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  prepared_ = true;
  server_ = nullptr;
}

}  // namespace histconv::view
