#include "histview/model/window.h"

#include <algorithm>

#include "histview/parts/period.h"
#include "histview/store/cells.h"
#include "text/date_text.h"

namespace histconv::view {

Window CheckWindow(const std::optional<Window>& whole, int64_t from, int64_t to) {
  if (!whole) throw RequestError("в истории нет записей");
  if (to < whole->from || from > whole->to) {
    throw RequestError("окно " + TimeText(from) + " — " + TimeText(to) +
                       " лежит вне истории (" + TimeText(whole->from) + " — " +
                       TimeText(whole->to) + ")");
  }
  if (from > to) throw RequestError("начало окна позже его конца");
  auto moment = [](int64_t t) {
    auto m = Velkor::Moment::FromSecondsSinceYear1(t + UnixEpochSinceYear1());
    if (!m) throw RequestError("время вне календаря");
    return *m;
  };
  Velkor::Period period;
  period.SetAbsStart(moment(whole->from));
  period.SetAbsStop(moment(whole->to));
  // The user window inside the absolute one; a bound beyond the history is cut to it.
  if (period.SetUserAbsStart(moment(std::max(from, whole->from))) != 0 ||
      period.SetUserAbsStop(moment(std::min(to, whole->to))) != 0) {
    throw RequestError("окно вне истории");
  }
  return Window{period.UserAbsStart().SecondsSinceYear1() - UnixEpochSinceYear1(),
                period.UserAbsStop().SecondsSinceYear1() - UnixEpochSinceYear1()};
}

Window ParseWindow(const std::optional<Window>& whole, const std::string& from,
                   const std::string& to) {
  if (!whole) throw RequestError("в истории нет записей");
  auto bound = [](const std::string& text, int64_t fallback) {
    if (text.find_first_not_of(" \t") == std::string::npos) return fallback;
    std::optional<DateTime> dt = ParseDateTime(WindowBound(text));
    if (!dt) {
      throw RequestError("«" + text +
                         "» не является датой и временем (например 2016.10.25_12-00-00, "
                         "2016.10.25 12:00 или 25.10.2016)");
    }
    return ToUnixSeconds(*dt);
  };
  return CheckWindow(whole, bound(from, whole->from), bound(to, whole->to));
}

}  // namespace histconv::view
