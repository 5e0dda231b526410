#include "histview/parts/period.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/error.h"
#include "histview/parts/component_container.h"

namespace Velkor {
namespace {

Moment At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return Moment::At(y, mo, d, h, mi, s);
}

// A window of `length` seconds from 2016-10-25 10:00:00.
Period Window(int64_t length) {
  Period p;
  p.SetAbsStart(At(2016, 10, 25, 10, 0, 0));
  p.SetIntervalSec(length);
  return p;
}

TEST(Moment, TextsAndParsing) {
  EXPECT_EQ(Moment().GeneralText(), "01.01.0001 00:00:00");
  EXPECT_EQ(Moment::Max().GeneralText(), "31.12.9999 23:59:59");
  EXPECT_EQ(At(2016, 10, 25, 12, 34, 56).GeneralText(), "25.10.2016 12:34:56");
  EXPECT_EQ(At(2016, 10, 25, 2, 4, 6).LongTimeText(), "02:04:06");
  const Moment want = At(2016, 10, 25, 12, 34, 56);
  for (const char* text : {"2016.10.25 12:34:56", "25.10.2016 12:34:56", "2016-10-25 12:34:56",
                           "2016-10-25T12:34:56"}) {
    auto m = Moment::Parse(text);
    ASSERT_TRUE(m) << text;
    EXPECT_EQ(*m, want) << text;
  }
  // A bare time is that time on the lowest date.
  EXPECT_EQ(*Moment::Parse("00:10:00"), Moment::FromSecondsSinceYear1(600));
  EXPECT_EQ(*Moment::Parse("7:05"), Moment::FromSecondsSinceYear1(7 * 3600 + 300));
  // Round trip through the general form, at both ends of the range and across leap days.
  for (Moment m : {Moment::Min(), Moment::Max(), At(2000, 2, 29, 23, 59, 59), At(1600, 3, 1)}) {
    EXPECT_EQ(Moment::Parse(m.GeneralText()), m) << m.GeneralText();
  }
  EXPECT_EQ(At(1970, 1, 1).SecondsSinceYear1(), 62135596800LL);
}

TEST(Moment, RejectsWhatIsNoDateTime) {
  for (const char* text : {"", "abc", "2016.13.01 00:00:00", "2013.02.29 00:00:00",
                           "24:00:00", "12:60", "12:30:5", "1:2:3", "0000.01.01 00:00:00",
                           "2016.10.25 12:34:56 x", "10.00.00", "-1", "99999999999"}) {
    EXPECT_FALSE(Moment::Parse(text)) << text;
  }
  EXPECT_FALSE(Moment::FromSecondsSinceYear1(-1));
  EXPECT_FALSE(Moment::FromSecondsSinceYear1(Moment::Max().SecondsSinceYear1() + 1));
  EXPECT_THROW(Moment::At(2013, 2, 29), histconv::Error);
  EXPECT_FALSE(Moment::Max().Plus(TimeSpan(1)));
  EXPECT_FALSE(Moment::Min().Plus(TimeSpan(-1)));
  EXPECT_FALSE(Moment::Min().Plus(TimeSpan(std::numeric_limits<int64_t>::max())));
  EXPECT_FALSE(Moment::Max().Plus(TimeSpan(std::numeric_limits<int64_t>::min())));
}

TEST(TimeSpan, SignedComponents) {
  TimeSpan s(-(86400 + 3600 + 60 + 1));
  EXPECT_EQ(s.Days(), -1);
  EXPECT_EQ(s.Hours(), -1);
  EXPECT_EQ(s.Minutes(), -1);
  EXPECT_EQ(s.Seconds(), -1);
  EXPECT_EQ(s.TotalSeconds(), -90061);
  // Beyond 32 bits the seconds are still whole.
  EXPECT_EQ(TimeSpan(5'000'000'000LL).TotalSeconds(), 5'000'000'000LL);
}

TEST(Period, NewClearAndCopy) {
  Period fresh;
  EXPECT_EQ(fresh.AbsStart(), Moment::Min());
  EXPECT_EQ(fresh.UserAbsStart(), Moment::Min());
  EXPECT_EQ(fresh.UserAbsStop(), Moment::Min());
  EXPECT_EQ(fresh.IntervalSec(), 0);

  Period p = Window(3600);
  p.SetUserAbsStart(At(2016, 10, 25, 10, 15, 0));
  p.Clear();
  EXPECT_EQ(p.AbsStartStr(), "01.01.2000 00:00:00");
  EXPECT_EQ(p.AbsStopStr(), "01.01.2000 00:00:00");
  EXPECT_EQ(p.IntervalSec(), 0);
  EXPECT_EQ(p.StopStr(), "00:00:00");
  EXPECT_EQ(p.UserAbsStart(), p.AbsStart());
  EXPECT_EQ(p.UserAbsStop(), p.AbsStop());

  Period src = Window(600);
  src.SetUserAbsStart(At(2016, 10, 25, 10, 1, 0));
  src.SetUserAbsStop(At(2016, 10, 25, 10, 2, 0));
  Period copy(src);
  Period assigned;
  Period& self = (assigned = src);
  EXPECT_EQ(&self, &assigned);
  Period copied;
  copied.Copy(src);
  for (const Period* q : {&copy, &assigned, &copied}) {
    EXPECT_EQ(q->AbsStart(), src.AbsStart());
    EXPECT_EQ(q->IntervalSec(), 600);
    EXPECT_EQ(q->UserAbsStartStr(), "25.10.2016 10:01:00");
    EXPECT_EQ(q->UserAbsStopStr(), "25.10.2016 10:02:00");
  }
}

TEST(Period, ContainerRegistrationLeavesValuesAlone) {
  histconv::ComponentContainer container;
  {
    Period p(container);
    EXPECT_EQ(container.Count(), 1u);
    EXPECT_EQ(p.Container(), &container);
    EXPECT_EQ(p.AbsStart(), Moment::Min());
    EXPECT_EQ(p.IntervalSec(), 0);
    Period copy(p);   // a copy is not registered
    EXPECT_EQ(copy.Container(), nullptr);
    EXPECT_EQ(container.Count(), 1u);
  }
  EXPECT_EQ(container.Count(), 0u);   // unregistered when destroyed
  // A container that goes first lets its period forget it.
  auto box = std::make_unique<histconv::ComponentContainer>();
  Period outlives(*box);
  box.reset();
  EXPECT_EQ(outlives.Container(), nullptr);
}

TEST(Period, StartAndLengthResetTheUserWindow) {
  Period p = Window(600);
  ASSERT_EQ(p.SetUserAbsStart(At(2016, 10, 25, 10, 2, 0)), 0);
  ASSERT_EQ(p.SetUserAbsStop(At(2016, 10, 25, 10, 3, 0)), 0);
  p.SetIntervalSec(1200);
  EXPECT_EQ(p.UserAbsStart(), p.AbsStart());
  EXPECT_EQ(p.UserAbsStopStr(), "25.10.2016 10:20:00");

  ASSERT_EQ(p.SetUserStart(At(1, 1, 1, 0, 5, 0)), 0);
  EXPECT_EQ(p.SetAbsStart(At(2017, 1, 1)), 0);
  EXPECT_EQ(p.UserAbsStartStr(), "01.01.2017 00:00:00");
  EXPECT_EQ(p.UserAbsStopStr(), "01.01.2017 00:20:00");

  ASSERT_EQ(p.SetUserStart(At(1, 1, 1, 0, 5, 0)), 0);
  EXPECT_EQ(p.SetAbsStop("2017.01.01 01:00:00"), 0);
  EXPECT_EQ(p.IntervalSec(), 3600);
  EXPECT_EQ(p.UserTimerStartSec(), 0);
  EXPECT_EQ(p.UserTimerStopSec(), 3600);
  EXPECT_EQ(p.StopStr(), "01:00:00");
  EXPECT_EQ(p.IntervalSecStr(), "1 ч. 0 мин. 0 с.");
}

TEST(Period, UserAbsoluteBoundsStayInsideTheWindow) {
  Period p = Window(600);
  const Moment start = p.AbsStart(), stop = p.AbsStop();
  struct Case {
    Moment value;
    int32_t want;
  } cases[] = {
      {start, 0},
      {stop, 0},
      {*start.Plus(TimeSpan(-1)), -1},
      {*stop.Plus(TimeSpan(1)), -1},
      {*start.Plus(TimeSpan(300)), 0},
  };
  for (const auto& c : cases) {
    Period q = p;
    EXPECT_EQ(q.SetUserAbsStart(c.value), c.want) << c.value.GeneralText();
    EXPECT_EQ(q.UserAbsStart(), c.want == 0 ? c.value : start);
    EXPECT_EQ(q.SetUserAbsStop(c.value), c.want) << c.value.GeneralText();
    EXPECT_EQ(q.UserAbsStop(), c.want == 0 ? c.value : stop);
  }
  // Nothing keeps the user start before the user stop.
  ASSERT_EQ(p.SetUserAbsStart(stop), 0);
  ASSERT_EQ(p.SetUserAbsStop(start), 0);
  EXPECT_EQ(p.UserIntervalSec(), -600);
  EXPECT_EQ(p.UserIntervalSecStr(), "0 ч. -10 мин. 0 с.");
}

TEST(Period, UserOffsetsUseOnlyTheTimeOfDay) {
  Period six_hundred = Window(600);
  EXPECT_EQ(six_hundred.SetUserStart(At(1999, 5, 7, 0, 10, 0)), 0);
  EXPECT_EQ(six_hundred.UserStartStr(), "00:10:00");
  EXPECT_EQ(six_hundred.UserAbsStartStr(), "25.10.2016 10:10:00");
  EXPECT_EQ(six_hundred.SetUserStop(At(2030, 1, 1, 0, 5, 0)), 0);
  EXPECT_EQ(six_hundred.UserTimerStopSec(), 300);
  EXPECT_EQ(six_hundred.UserStopStr(), "00:05:00");
  EXPECT_EQ(six_hundred.UserIntervalSec(), -300);

  Period five_ninety_nine = Window(599);
  EXPECT_EQ(five_ninety_nine.SetUserStart(At(2016, 10, 25, 0, 10, 0)), -1);
  EXPECT_EQ(five_ninety_nine.SetUserStop(At(2016, 10, 25, 0, 10, 0)), -1);
  EXPECT_EQ(five_ninety_nine.UserTimerStartSec(), 0);
  EXPECT_EQ(five_ninety_nine.UserTimerStopSec(), 599);
  // Text forms: the same check, and the result says whether it was applied.
  EXPECT_EQ(five_ninety_nine.SetUserStart("00:10:00"), -1);
  EXPECT_EQ(five_ninety_nine.SetUserStart("00:09:59"), 0);
  EXPECT_EQ(five_ninety_nine.SetUserStop("25.10.2016 00:10:00"), -1);
  EXPECT_EQ(five_ninety_nine.SetUserStop("2016.10.25 00:09:00"), 0);
  EXPECT_EQ(five_ninety_nine.UserTimerStopSec(), 540);
}

TEST(Period, StopBeforeStartGivesNegativeLength) {
  Period p = Window(600);
  EXPECT_EQ(p.SetAbsStop(At(2016, 10, 25, 9, 0, 0)), 0);
  EXPECT_EQ(p.IntervalSec(), -3600);
  EXPECT_EQ(p.IntervalSecStr(), "-1 ч. 0 мин. 0 с.");
  EXPECT_EQ(p.StopStr(), "-01:00:00");
  EXPECT_EQ(p.SetUserAbsStart(p.AbsStart()), -1);
  EXPECT_EQ(p.SetUserAbsStop(p.AbsStop()), -1);
  EXPECT_EQ(p.SetUserStart(Moment::Min()), -1);
  EXPECT_EQ(p.SetUserStop(Moment::Min()), -1);
}

TEST(Period, DurationAndTimeOfDayTexts) {
  EXPECT_EQ(Period::SecToStrF(3725), "1 ч. 2 мин. 5 с.");
  EXPECT_EQ(Period::SecToStrF(59), "0 ч. 0 мин. 59 с.");
  EXPECT_EQ(Period::SecToStrF(0), "0 ч. 0 мин. 0 с.");
  EXPECT_EQ(Period::SecToStrF(-3725), "-1 ч. -2 мин. -5 с.");
  EXPECT_EQ(Period::SecToStrF(2147483647), "596523 ч. 14 мин. 7 с.");
  EXPECT_EQ(Period::SecToStrF(10'000'000'000LL), "2777777 ч. 46 мин. 40 с.");
  EXPECT_EQ(Period().StartStr(), "00:00:00");
  EXPECT_EQ(Period::TimeOfDayText(TimeSpan(86400 + 3725)), "01:02:05");
  EXPECT_EQ(Period::TimeOfDayText(TimeSpan(86400)), "00:00:00");
  EXPECT_EQ(Period::TimeOfDayText(TimeSpan(-1)), "-00:00:01");
  EXPECT_EQ(Period::TimeOfDayText(TimeSpan(std::numeric_limits<int64_t>::min())), "-15:30:08");
}

// Bad input: texts that are no date-times, and spans that no date-time can end.
TEST(Period, BadInput) {
  for (const char* text : {"", "not a date", "2016.02.30 00:00:00", "31.12.99", "25:00:00"}) {
    Period p = Window(600);
    const Period before = p;
    EXPECT_EQ(p.SetAbsStart(text), -1) << text;
    EXPECT_EQ(p.SetAbsStop(text), -1) << text;
    EXPECT_EQ(p.SetUserAbsStart(text), -1) << text;
    EXPECT_EQ(p.SetUserAbsStop(text), -1) << text;
    EXPECT_EQ(p.SetUserStart(text), -1) << text;
    EXPECT_EQ(p.SetUserStop(text), -1) << text;
    EXPECT_EQ(p.AbsStart(), before.AbsStart());
    EXPECT_EQ(p.IntervalSec(), before.IntervalSec());
    EXPECT_EQ(p.UserAbsStart(), before.UserAbsStart());
    EXPECT_EQ(p.UserAbsStop(), before.UserAbsStop());
  }
  for (int64_t length : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                         int64_t{400'000'000'000}, int64_t{-100'000'000'000}}) {
    Period p = Window(600);
    EXPECT_THROW(p.SetIntervalSec(length), histconv::Error) << length;
    EXPECT_EQ(p.IntervalSec(), 600);
    EXPECT_EQ(p.AbsStopStr(), "25.10.2016 10:10:00");
  }
  // A start that would push the stop past the year 9999.
  Period p = Window(86400);
  EXPECT_THROW(p.SetAbsStart(Moment::Max()), histconv::Error);
  EXPECT_EQ(p.AbsStartStr(), "25.10.2016 10:00:00");
  // A negative length from the lowest date-time has no stop either.
  Period low;
  EXPECT_THROW(low.SetIntervalSec(-1), histconv::Error);
  // Spans of more than 2^31 seconds keep whole seconds and texts.
  Period huge;
  huge.SetAbsStart(At(1900, 1, 1));
  huge.SetIntervalSec(5'000'000'000LL);
  EXPECT_EQ(huge.UserTimerStopSec(), 5'000'000'000LL);
  EXPECT_EQ(huge.IntervalSecStr(), "1388888 ч. 53 мин. 20 с.");
  EXPECT_EQ(huge.AbsStopStr(), "11.06.2058 08:53:20");
}

}  // namespace
}  // namespace Velkor
