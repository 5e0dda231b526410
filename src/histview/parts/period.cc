#include "histview/parts/period.h"

#include <string>

#include "common/error.h"
#include "text/number_text.h"

namespace Velkor {

Period::Period(histconv::ComponentContainer& container) { container.Add(*this); }

Period::Period(const Period& p) : histconv::Component() { Copy(p); }

Period& Period::operator=(const Period& p) {
  Copy(p);
  return *this;
}

void Period::Copy(const Period& p) {
  G_Start = p.G_Start;
  G_timer = p.G_timer;
  G_UserStart = p.G_UserStart;
  G_UserStop = p.G_UserStop;
}

Moment Period::StopOf(Moment start, int64_t length) {
  auto stop = start.Plus(TimeSpan(length));
  if (!stop) {
    throw histconv::Error("окно с " + start.GeneralText() + " длительностью " +
                          histconv::IntText(length) + " с выходит за пределы лет 1–9999");
  }
  return *stop;
}

Moment Period::AbsStop() const { return StopOf(G_Start, G_timer); }

// ---- absolute window ----

int32_t Period::SetAbsStart(Moment start) {
  const Moment stop = StopOf(start, G_timer);
  G_Start = start;
  G_UserStart = start;
  G_UserStop = stop;
  return 0;
}

int32_t Period::SetAbsStart(std::string_view text) {
  auto m = Moment::Parse(text);
  if (!m) return -1;
  return SetAbsStart(*m);
}

int32_t Period::SetAbsStop(Moment stop) {
  G_timer = (stop - G_Start).TotalSeconds();
  ResetUserTime();
  return 0;
}

int32_t Period::SetAbsStop(std::string_view text) {
  auto m = Moment::Parse(text);
  if (!m) return -1;
  return SetAbsStop(*m);
}

void Period::SetIntervalSec(int64_t seconds) {
  const Moment stop = StopOf(G_Start, seconds);
  G_timer = seconds;
  G_UserStart = G_Start;
  G_UserStop = stop;
}

void Period::Clear() {
  G_Start = Moment::At(2000, 1, 1);
  G_timer = 0;
  ResetUserTime();
}

void Period::ResetUserTime() {
  G_UserStart = G_Start;
  G_UserStop = AbsStop();
}

// ---- user window ----

int32_t Period::SetUserAbsStart(Moment value) {
  if (value < G_Start || value > AbsStop()) return -1;
  G_UserStart = value;
  return 0;
}

int32_t Period::SetUserAbsStart(std::string_view text) {
  auto m = Moment::Parse(text);
  if (!m) return -1;
  return SetUserAbsStart(*m);
}

int32_t Period::SetUserAbsStop(Moment value) {
  if (value < G_Start || value > AbsStop()) return -1;
  G_UserStop = value;
  return 0;
}

int32_t Period::SetUserAbsStop(std::string_view text) {
  auto m = Moment::Parse(text);
  if (!m) return -1;
  return SetUserAbsStop(*m);
}

int32_t Period::SetUserStart(Moment value) {
  const int64_t offset = value.TimeOfDaySeconds();
  if (offset > G_timer) return -1;
  G_UserStart = StopOf(G_Start, offset);
  return 0;
}

int32_t Period::SetUserStart(std::string_view text) {
  auto m = Moment::Parse(text);
  if (!m) return -1;
  return SetUserStart(*m);
}

int32_t Period::SetUserStop(Moment value) {
  const int64_t offset = value.TimeOfDaySeconds();
  if (offset > G_timer) return -1;
  G_UserStop = StopOf(G_Start, offset);
  return 0;
}

int32_t Period::SetUserStop(std::string_view text) {
  auto m = Moment::Parse(text);
  if (!m) return -1;
  return SetUserStop(*m);
}

// ---- texts ----

std::string Period::AbsStartStr() const { return G_Start.GeneralText(); }
std::string Period::AbsStopStr() const { return AbsStop().GeneralText(); }
std::string Period::UserAbsStartStr() const { return G_UserStart.GeneralText(); }
std::string Period::UserAbsStopStr() const { return G_UserStop.GeneralText(); }

std::string Period::IntervalSecStr() const { return SecToStrF(G_timer); }

TimeSpan Period::Stop() const { return TimeSpan(G_timer); }
std::string Period::StopStr() const { return TimeOfDayText(Stop()); }
std::string Period::UserStartStr() const { return TimeOfDayText(UserStart()); }
std::string Period::UserStopStr() const { return TimeOfDayText(UserStop()); }
std::string Period::UserIntervalSecStr() const { return SecToStrF(UserIntervalSec()); }

std::string Period::SecToStrF(int64_t sec) {
  const int64_t h = sec / 3600;
  const int64_t m = (sec - h * 3600) / 60;
  const int64_t s = sec - (h * 60 + m) * 60;
  return histconv::IntText(h) + " ч. " + histconv::IntText(m) + " мин. " +
         histconv::IntText(s) + " с.";
}

std::string Period::TimeOfDayText(TimeSpan span) {
  const int64_t total = span.TotalSeconds();
  // Unsigned, so that the magnitude of the lowest int64 is formed as well.
  const uint64_t magnitude = total < 0 ? 0 - static_cast<uint64_t>(total)
                                       : static_cast<uint64_t>(total);
  const auto of_day =
      *Moment::FromSecondsSinceYear1(static_cast<int64_t>(magnitude % 86400));
  std::string text;
  if (total < 0) text += '-';
  text += of_day.LongTimeText();
  return text;
}

}  // namespace Velkor
