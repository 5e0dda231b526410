#include "histview/model/window.h"

#include <gtest/gtest.h>

namespace histconv::view {
namespace {

constexpr int64_t kFirst = 17099 * 86400;   // 2016.10.25 00:00:00
constexpr int64_t kLast = kFirst + 86400;   // 2016.10.26 00:00:00
const std::optional<Window> kWhole = Window{kFirst, kLast};

TEST(ViewerWindow, WindowsAreCutToTheHistoryOrRefused) {
  struct Case {
    int64_t from, to;
    std::optional<Window> window;   // absent: refused
  };
  for (const Case& c : {Case{kFirst, kLast, Window{kFirst, kLast}},
                        Case{kFirst + 60, kFirst + 120, Window{kFirst + 60, kFirst + 120}},
                        Case{kFirst - 600, kFirst + 60, Window{kFirst, kFirst + 60}},
                        Case{kLast - 60, kLast + 600, Window{kLast - 60, kLast}},
                        Case{kFirst - 1, kLast + 1, Window{kFirst, kLast}},
                        Case{kFirst, kFirst, Window{kFirst, kFirst}},
                        Case{kLast, kLast, Window{kLast, kLast}},
                        Case{kFirst - 600, kFirst - 1, std::nullopt},
                        Case{kLast + 1, kLast + 600, std::nullopt},
                        Case{kFirst + 120, kFirst + 60, std::nullopt}}) {
    SCOPED_TRACE(std::to_string(c.from - kFirst) + " .. " + std::to_string(c.to - kFirst));
    if (c.window) {
      const Window w = CheckWindow(kWhole, c.from, c.to);
      EXPECT_EQ(w.from, c.window->from);
      EXPECT_EQ(w.to, c.window->to);
    } else {
      EXPECT_THROW(CheckWindow(kWhole, c.from, c.to), RequestError);
    }
  }
  try {
    CheckWindow(kWhole, kLast + 60, kLast + 120);
    FAIL();
  } catch (const RequestError& e) {
    EXPECT_STREQ(e.what(),
                 "окно 2016.10.26 00:01:00 — 2016.10.26 00:02:00 лежит вне истории "
                 "(2016.10.25 00:00:00 — 2016.10.26 00:00:00)");
  }
  EXPECT_THROW(CheckWindow(std::nullopt, kFirst, kLast), RequestError) << "no records";
}

TEST(ViewerWindow, BoundsAsTextsAndTheHistorysOwnBoundsForEmptyOnes) {
  Window w = ParseWindow(kWhole, "", " \t");
  EXPECT_EQ(w.from, kFirst);
  EXPECT_EQ(w.to, kLast);
  w = ParseWindow(kWhole, "2016.10.25_06-00-00", "25.10.2016 12:00:00");
  EXPECT_EQ(w.from, kFirst + 6 * 3600);
  EXPECT_EQ(w.to, kFirst + 12 * 3600);
  w = ParseWindow(kWhole, "2016.10.24", "2016.10.27");
  EXPECT_EQ(w.from, kFirst) << "cut to the history";
  EXPECT_EQ(w.to, kLast);
  try {
    ParseWindow(kWhole, "завтра", "");
    FAIL();
  } catch (const RequestError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("«завтра» не является датой и временем", 0), 0u)
        << e.what();
  }
  EXPECT_THROW(ParseWindow(kWhole, "2016.10.26_00-00-01", ""), RequestError);
  EXPECT_THROW(ParseWindow(std::nullopt, "", ""), RequestError);
}

// The forms of -dt/-enddt, and texts that are none of them or lie outside the history.
TEST(ViewerWindow, BoundsInEveryDateForm) {
  struct Case {
    const char* text;
    int64_t offset;
  };
  for (const Case c : {Case{"2016.10.25_12-00-00", 43200}, Case{"2016.10.25 12:00:00", 43200},
                       Case{"2016.10.25 12:00", 43200}, Case{"25.10.2016 12:00:00", 43200},
                       Case{"2016/10/25 6:5:4", 21904}, Case{"2016.10.26", 86400},
                       Case{"  2016.10.25_01-02-03 ", 3723}}) {
    SCOPED_TRACE(c.text);
    const Window w = ParseWindow(kWhole, c.text, "");
    EXPECT_EQ(w.from, kFirst + c.offset);
    EXPECT_EQ(w.to, kLast);
  }
  const Window to = ParseWindow(kWhole, "", "2016.10.25_00-10-00");
  EXPECT_EQ(to.from, kFirst);
  EXPECT_EQ(to.to, kFirst + 600);
  auto refusal = [](const std::string& from) {
    try {
      ParseWindow(kWhole, from, "");
    } catch (const RequestError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  for (const char* bad : {"2016-10-25", "25/10/2016", "2016.02.30", "завтра"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(refusal(bad).find(bad), std::string::npos);
  }
  EXPECT_NE(refusal("2020.01.01").find("вне истории"), std::string::npos);
}

}  // namespace
}  // namespace histconv::view
