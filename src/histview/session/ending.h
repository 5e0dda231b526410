// How a viewer ends when the user asks it to (Ctrl+C, a termination request, the console
// window closed) at any stage. The server runs from the start, while the source is still
// unpacked, built or indexed on another thread. Once the source is prepared (shown, or
// failed and cleaned up), an end stops the server, Main returns and the source's folders go
// with their objects. Before that, the work cannot be stopped in the middle: its folder is
// abandoned (see Abandonment) and the process ends at once; the same when the page's close
// button stops the server while the work runs. Once the viewer has ended, an interrupt
// does nothing. The interrupt's handler holds the object (a shared_ptr), so that it may
// come at any time, even after Main returned.
#pragma once

#include <mutex>

#include "histview/session/abandonment.h"
#include "histview/session/service.h"
#include "platform/env.h"

namespace histconv::view {

class Ending {
 public:
  explicit Ending(Env& env) : env_(env), abandonment_(env) {}

  // What the source's work registers its folder with.
  Abandonment& ForSource() { return abandonment_; }
  // The user asks the viewer to end; on any thread, at any time, the first call counts.
  void Interrupt();
  // Serves until the server stops (an interrupt or the page's close button); returns at
  // once when an interrupt came first. When the server stops before the source is
  // prepared, the work is abandoned and the process ends.
  void Serve(Service& server);
  // The source's work is over (the history shown, or its failure cleaned up): from now on
  // an end stops the server rather than the process.
  void Prepared();
  // The viewer has ended (served, or failed before): later interrupts do nothing.
  void Finished();

 private:
  Env& env_;
  Abandonment abandonment_;
  std::mutex mutex_;
  Service* server_ = nullptr;   // while it serves
  void AbandonAndExit();   // with mutex_ held
  bool prepared_ = false;
  bool requested_ = false;
  bool finished_ = false;
};

}  // namespace histconv::view
