#include "histview/store/request_deadline.h"

#include <optional>
#include <string>

namespace histconv::view {

namespace {

using Clock = std::chrono::steady_clock;

struct Current {
  std::optional<Clock::time_point> end;
  std::chrono::milliseconds time{0};
};

thread_local Current current;

}  // namespace

void RequestDeadline::Start(std::chrono::milliseconds time) {
  current.end = Clock::now() + time;
  current.time = time;
}

void RequestDeadline::Clear() { current.end.reset(); }

void RequestDeadline::Check() {
  if (!current.end || Clock::now() < *current.end) return;
  const double seconds = static_cast<double>(current.time.count()) / 1000.0;
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  throw RequestTimeout("запрос не уложился в " + text +
                       " с: выберите окно уже или меньше рядов и повторите");
}

}  // namespace histconv::view
