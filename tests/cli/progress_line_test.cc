// The progress line: what it says, when it shows, and that it never reaches a console that
// is no terminal.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "cli/progress_line.h"
#include "support/test_env.h"

namespace histconv::testing {
namespace {

// Characters of a UTF-8 text.
size_t Width(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(ProgressTextTest, PercentSpeedAndTimeLeft) {
  struct Case {
    ProgressStage stage;
    uint64_t done, total;
    std::optional<double> perSecond;
    std::string text;
  };
  const Case cases[] = {
      {ProgressStage::kUnpacking, 30u << 20, 120u << 20, 3.0 * (1 << 20),
       "Распаковка архива: 25 %, 3.0 МБ/с, осталось 0:30"},
      {ProgressStage::kBuilding, 1000000, 5000000, 25000.0,
       "Создание базы данных: 20 %, 25000 записей/с, осталось 2:40"},
      {ProgressStage::kExport, 10, 4000010, 1.0,
       "Создание Ormelia.Xml: 0 %, 1 запись/с, осталось 1111:06:40"},
      // No total: how much so far, no percentage and no time left.
      {ProgressStage::kExport, 123456, 0, 4000.0, "Создание Ormelia.Xml: 123456 записей, 4000 записей/с"},
      {ProgressStage::kBuilding, 21, 0, 3.0, "Создание базы данных: 21 запись, 3 записи/с"},
      {ProgressStage::kBuilding, 112, 0, 14.0, "Создание базы данных: 112 записей, 14 записей/с"},
      {ProgressStage::kUnpacking, 5u << 20, 0, std::nullopt, "Распаковка архива: 5 МБ"},
      // No speed yet: the percentage alone.
      {ProgressStage::kBuilding, 1, 3, std::nullopt, "Создание базы данных: 33 %"},
      // More than announced: never beyond 100 %.
      {ProgressStage::kExport, 120, 100, 50.0, "Создание Ormelia.Xml: 100 %, 50 записей/с"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressText(c.stage, c.done, c.total, c.perSecond), c.text);
  }
}

ProgressMeter::Reading At(uint64_t done, uint64_t total, uint64_t generation) {
  return {done, total, generation};
}

TEST(ProgressLineTest, ShowsAfterTheDelayAndAtMostOncePerPeriod) {
  ProgressLine line({2000, 200});
  const ProgressStage s = ProgressStage::kBuilding;
  EXPECT_FALSE(line.Next(s, At(0, 1000, 1), 0));
  EXPECT_FALSE(line.Next(s, At(500, 1000, 1), 1999));
  EXPECT_EQ(line.Next(s, At(500, 1000, 1), 2000),
            "Создание базы данных: 50 %, 250 записей/с, осталось 0:02");
  EXPECT_FALSE(line.Next(s, At(510, 1000, 1), 2199));
  EXPECT_TRUE(line.Next(s, At(600, 1000, 1), 2200));
  // No stage shown: nothing.
  EXPECT_FALSE(line.Next(ProgressStage::kNone, At(0, 0, 1), 9000));
  EXPECT_FALSE(line.Next(ProgressStage::kNone, At(0, 0, 1), 20000));
  // Another stage waits its own delay.
  EXPECT_FALSE(line.Next(ProgressStage::kExport, At(0, 0, 7), 30000));
  EXPECT_TRUE(line.Next(ProgressStage::kExport, At(10, 0, 7), 32000));
}

// A line written to the console (a failure, a warning) ends the drawing until the stage's
// meter begins new work.
TEST(ProgressLineTest, HeldAfterALineUntilNewWork) {
  ProgressLine line({0, 0});
  const ProgressStage s = ProgressStage::kExport;
  EXPECT_TRUE(line.Next(s, At(1, 10, 1), 0));
  line.LineWritten();
  EXPECT_FALSE(line.Next(s, At(2, 10, 1), 100));
  EXPECT_FALSE(line.Next(s, At(9, 10, 1), 5000));
  // New work: shown again, its speed counted from its own beginning.
  EXPECT_FALSE(line.Next(s, At(0, 100, 2), 6000).value_or("").empty());
  EXPECT_EQ(line.Next(s, At(50, 100, 2), 7000), "Создание Ormelia.Xml: 50 %, 50 записей/с, осталось 0:01");
}

// The console of the run, with a fake clock and the drawing called by hand.
class ProgressConsoleTest : public ::testing::Test {
 protected:
  ProgressConsoleTest() { ProgressMeter::Show(ProgressStage::kNone); }
  ~ProgressConsoleTest() override { ProgressMeter::Show(ProgressStage::kNone); }

  ProgressConsole::Options Fake() {
    ProgressConsole::Options o;
    o.clock = [this] { return now; };
    o.ticker = false;
    return o;
  }

  TestEnv env;
  int64_t now = 0;
};

TEST_F(ProgressConsoleTest, DrawnInPlaceAndErasedBeforeTheNextLine) {
  env.terminal = true;
  {
    ProgressConsole console(env, Fake());
    ASSERT_TRUE(console.Shows());
    EXPECT_TRUE(ProgressMeter::IsWatched());
    console.WriteLine("\nСоздание файла Ormelia.Xml...");
    ProgressMeter::Show(ProgressStage::kExport);
    ProgressMeter& meter = ProgressMeter::Of(ProgressStage::kExport);
    meter.Begin(400);
    console.Tick();
    now = 1000;
    meter.Set(100);
    console.Tick();   // within the first 2 s: nothing
    now = 2000;
    meter.Set(200);
    console.Tick();
    now = 2100;
    console.Tick();   // too soon after the last drawing
    now = 3000;
    meter.Set(300);
    console.Tick();
    console.WriteLine("\nСоздание файла Ormelia.Xml завершено.");
    now = 9000;
    console.Tick();   // no new work since the line: nothing
  }
  const std::string first = "Создание Ormelia.Xml: 50 %, 100 записей/с, осталось 0:02";
  const std::string second = "Создание Ormelia.Xml: 75 %, 100 записей/с, осталось 0:01";
  ASSERT_EQ(Width(first), Width(second));
  const std::vector<std::string> expected = {
      "\nСоздание файла Ormelia.Xml...\n",
      "\r" + first,
      "\r" + second,
      "\r" + std::string(Width(second), ' ') + "\r",
      "\nСоздание файла Ormelia.Xml завершено.\n",
  };
  EXPECT_EQ(env.console, expected);
  EXPECT_FALSE(ProgressMeter::IsWatched());
}

// A shorter text blanks the rest of the longer one before it; the line left at the end of
// the run is erased.
TEST_F(ProgressConsoleTest, ShorterTextBlanksTheRestAndTheEndErases) {
  env.terminal = true;
  {
    ProgressConsole console(env, Fake());
    ProgressMeter::Show(ProgressStage::kBuilding);
    ProgressMeter::Of(ProgressStage::kBuilding).Begin(0);
    console.Tick();
    ProgressMeter::Of(ProgressStage::kBuilding).Set(123456);
    now = 2000;
    console.Tick();
    ProgressMeter::Of(ProgressStage::kBuilding).Begin(0);
    ProgressMeter::Of(ProgressStage::kBuilding).Set(7);
    now = 2200;
    console.Tick();
  }
  const std::string longer = "Создание базы данных: 123456 записей, 61728 записей/с";
  const std::string shorter = "Создание базы данных: 7 записей";
  const size_t rest = Width(longer) - Width(shorter);
  const std::vector<std::string> expected = {
      "\r" + longer,
      "\r" + shorter + std::string(rest, ' ') + std::string(rest, '\b'),
      "\r" + std::string(Width(longer), ' ') + "\r",
  };
  EXPECT_EQ(env.console, expected);
}

// Marks written on a line of their own ("* * * ") are never overwritten: the line waits
// for the start of a line.
TEST_F(ProgressConsoleTest, NeverDrawnOverAnUnfinishedLine) {
  env.terminal = true;
  ProgressConsole console(env, Fake());
  ProgressMeter::Show(ProgressStage::kBuilding);
  ProgressMeter::Of(ProgressStage::kBuilding).Begin(1000);
  console.Tick();
  console.Write("* ");
  console.Write("* ");
  now = 5000;
  console.Tick();
  EXPECT_EQ(env.ConsoleText(), "* * ");
}

// Output or error output redirected: the console receives exactly what the run writes,
// and nothing watches the meters.
TEST_F(ProgressConsoleTest, NothingWhenTheConsoleIsNoTerminal) {
  for (const bool terminal : {false, true}) {
    struct HalfTerminal : TestEnv {
      bool errorTerminal = false;
      bool ErrorOutputIsTerminal() override { return errorTerminal; }
    } half;
    half.terminal = terminal;   // stdout a terminal or not; the error output never
    ProgressConsole console(half, Fake());
    EXPECT_FALSE(console.Shows());
    EXPECT_FALSE(ProgressMeter::IsWatched());
    ProgressMeter::Show(ProgressStage::kExport);
    ProgressMeter::Of(ProgressStage::kExport).Begin(10);
    now = 10000;
    console.Tick();
    console.WriteLine("a");
    console.Write("* ");
    console.WriteErrorLine("b");
    EXPECT_EQ(half.console, (std::vector<std::string>{"a\n", "* "}));
    EXPECT_EQ(half.error_lines, std::vector<std::string>{"b"});
  }
}

}  // namespace
}  // namespace histconv::testing
