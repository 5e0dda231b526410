// Period: a time window over a recorded history, as a viewer of history databases uses it.
//
// The absolute window is a start date-time and a length in whole seconds (the stop is the
// start plus the length, computed on each use). Inside it lies the user sub-window, from the
// user start to the user stop. The checking setters keep each user bound between the
// absolute start and stop, both included; nothing keeps the user start before the user stop.
// Whenever the start or the length changes, the user window becomes the whole window again.
//
// Texts: date-times in the general form "dd.MM.yyyy HH:mm:ss", times of day in the long
// time form "HH:mm:ss", durations as "h ч. m мин. s с." (SecToStrF). Text arguments are
// read as Moment::Parse reads them ("yyyy.MM.dd HH:mm:ss", "dd.MM.yyyy HH:mm:ss",
// "yyyy-MM-dd HH:mm:ss", a bare "HH:mm:ss" meaning that time on the lowest date, ...).
//
// A window whose stop would leave the range of Moment (before year 1 or after year 9999) is
// refused: SetAbsStart and SetIntervalSec throw histconv::Error and change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "histview/parts/component_container.h"
#include "histview/parts/moment.h"

namespace Velkor {

class Period : public histconv::Component {
 public:
  // The lowest date-time in all three date-times, length 0.
  Period() = default;
  // The same, registered with the container (which has no effect on the values).
  explicit Period(histconv::ComponentContainer& container);
  Period(const Period& p);
  Period& operator=(const Period& p);
  ~Period() override = default;

  // Takes over p's start, length, user start and user stop.
  void Copy(const Period& p);

  // ---- setters: 0 done, -1 refused ----
  int32_t SetAbsStart(Moment start);
  int32_t SetAbsStart(std::string_view text);
  // Length = whole seconds from the start to the argument (negative before the start).
  int32_t SetAbsStop(Moment stop);
  int32_t SetAbsStop(std::string_view text);
  void SetIntervalSec(int64_t seconds);

  // Accepted when start <= argument <= stop.
  int32_t SetUserAbsStart(Moment value);
  int32_t SetUserAbsStart(std::string_view text);
  int32_t SetUserAbsStop(Moment value);
  int32_t SetUserAbsStop(std::string_view text);
  // The argument's time of day (its date is ignored) as an offset from the start; accepted
  // when the offset does not exceed the length.
  int32_t SetUserStart(Moment value);
  int32_t SetUserStart(std::string_view text);
  int32_t SetUserStop(Moment value);
  int32_t SetUserStop(std::string_view text);

  // The default window: start 2000-01-01 00:00:00, length 0, user window = whole window.
  void Clear();
  // User window = absolute window.
  void ResetUserTime();

  // ---- getters ----
  Moment AbsStart() const { return G_Start; }
  Moment AbsStop() const;
  Moment UserAbsStart() const { return G_UserStart; }
  Moment UserAbsStop() const { return G_UserStop; }
  std::string AbsStartStr() const;
  std::string AbsStopStr() const;
  std::string UserAbsStartStr() const;
  std::string UserAbsStopStr() const;

  int64_t IntervalSec() const { return G_timer; }
  int64_t TimerStartSec() const { return 0; }
  int64_t TimerStopSec() const { return G_timer; }
  std::string IntervalSecStr() const;

  TimeSpan Start() const { return TimeSpan::Zero(); }
  std::string StartStr() const { return "00:00:00"; }
  TimeSpan Stop() const;
  std::string StopStr() const;
  TimeSpan UserStart() const { return G_UserStart - G_Start; }
  TimeSpan UserStop() const { return G_UserStop - G_Start; }
  std::string UserStartStr() const;
  std::string UserStopStr() const;
  int64_t UserTimerStartSec() const { return UserStart().TotalSeconds(); }
  int64_t UserTimerStopSec() const { return UserStop().TotalSeconds(); }
  int64_t UserIntervalSec() const { return UserTimerStopSec() - UserTimerStartSec(); }
  std::string UserIntervalSecStr() const;

  // Duration text "h ч. m мин. s с." (3725 -> "1 ч. 2 мин. 5 с."); parts are truncated
  // toward zero, so a negative count gives negative parts.
  static std::string SecToStrF(int64_t sec);
  // The time of day of a span: what exceeds its whole days, as "HH:mm:ss"; a negative span
  // is written as "-" and the text of its magnitude.
  static std::string TimeOfDayText(TimeSpan span);

 private:
  // The stop of a window; throws histconv::Error when it leaves the range of Moment.
  static Moment StopOf(Moment start, int64_t length);

  Moment G_Start;
  int64_t G_timer = 0;
  Moment G_UserStart;
  Moment G_UserStop;
};

}  // namespace Velkor
