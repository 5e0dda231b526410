#include "batch/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace histconv::batch {

std::string LocalTimeText(int64_t unixNs) {
  // std::localtime hands out one shared result.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const std::time_t seconds =
      static_cast<std::time_t>(unixNs >= 0 ? unixNs / 1000000000 : (unixNs + 1) / 1000000000 - 1);
  const std::tm* t = std::localtime(&seconds);
  if (t == nullptr) return "";
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t->tm_year + 1900,
                t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
  return text;
}

std::string LocalTimeNow() {
  return LocalTimeText(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
}

}  // namespace histconv::batch
