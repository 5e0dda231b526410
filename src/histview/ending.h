// How a viewer ends when the user asks it to (Ctrl+C, a termination request, the console
// window closed) at any stage. While it serves, the server stops, Main returns and the
// source's folders go with their objects. Before it serves (the source still unpacked,
// built or indexed), the work cannot be stopped in the middle: its folder is abandoned
// (see Abandonment) and the process ends at once.
#pragma once

#include <atomic>
#include <mutex>

#include "histview/abandonment.h"
#include "histview/server.h"
#include "platform/env.h"

namespace histconv::view {

class Ending {
 public:
  Ending(Env& env, Abandonment& abandonment) : env_(env), abandonment_(abandonment) {}

  // The user asks the viewer to end; on any thread, at any time, the first call counts.
  void Interrupt();
  // Serves until the server stops (an interrupt or the page's close button); returns at
  // once when an interrupt came first.
  void Serve(Server& server);

 private:
  Env& env_;
  Abandonment& abandonment_;
  std::mutex mutex_;
  Server* server_ = nullptr;
  bool requested_ = false;
  std::atomic<bool> served_{false};
};

}  // namespace histconv::view
