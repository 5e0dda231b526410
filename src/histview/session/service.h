// What a viewer serves until it ends (its web server), as its ending sees it.
#pragma once

namespace histconv::view {

class Service {
 public:
  // Serves until Stop.
  virtual void Run() = 0;
  // From any thread; a stop that comes before Run has begun may be lost.
  virtual void Stop() = 0;

 protected:
  ~Service() = default;
};

}  // namespace histconv::view
