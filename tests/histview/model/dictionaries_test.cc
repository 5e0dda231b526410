/*
 * Checks how codes and values of a history become text, and how the dictionaries are read from a
 * database. The first tests work on a set built in memory by Sample and need no file. Those of the
 * fixture make the tiny history on disk, change it over a connection of its own where they need
 * to, and only then open and read it.
 */
#include "histview/model/dictionaries.h"

#include <gtest/gtest.h>

#include "histview/store/cells.h"
#include "histview/store/tables.h"
#include "support/viewer_tiny_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

// Setting 2 points to transcript 7 and setting 5 to none, so SettingText meets both cases. Status
// type 1 has no title for bit 1. Id 2 stands for both a parameter and a setting, so a lookup that
// ignored the dictionary number would give the wrong title.
Dictionaries Sample() {
  Dictionaries d;
  d.params[2] = Item{1, 2, "p2", "I", "Ток двигателя", "А", 0};
  d.settings[2] = Item{0, 2, "s2", "Mode", "Режим", "", 7};
  d.settings[5] = Item{0, 5, "s5", "Freq", "Частота", "Гц", 0};
  d.transcripts[7] = {{1, "Ручной"}, {2, "Авто"}};
  d.events[2] = "Останов";
  d.defenses[7] = "Перегрузка";
  d.statusBits[1] = {{0, "Готов"}, {2, "Работа"}, {63, "Старший"}};
  return d;
}

TEST(ViewerDictionaries, CodesAndValuesAsTexts) {
  const Dictionaries d = Sample();
  EXPECT_EQ(d.EventText(2), "Останов");
  EXPECT_EQ(d.EventText(3), "событие 3") << "a code the dictionary lacks is named by its number";
  EXPECT_EQ(d.DefenseText(7), "Перегрузка");
  EXPECT_EQ(d.DefenseText(-1), "защита -1");

  struct Status {
    int type;
    int64_t code;
    const char* text;
  };
  // Code 5 is bits 0 and 2, so two titles are joined; code 3 is bits 0 and 1, and the untitled bit
  // is dropped because one title was found. INT64_MIN has only bit 63 set, so the sign bit must be
  // tested like the others.
  for (const Status& s : {Status{1, 5, "Готов, Работа"}, Status{1, 4, "Работа"},
                          Status{1, 0, ""}, Status{1, 2, "2"},   // only bits without titles
                          Status{1, 3, "Готов"}, Status{1, INT64_MIN, "Старший"},
                          Status{2, 5, "5"}, Status{2, 0, "0"}}) {   // a type without titles
    SCOPED_TRACE(std::to_string(s.type) + ": " + std::to_string(s.code));
    EXPECT_EQ(d.StatusText(s.type, s.code), s.text);
  }

  struct Setting {
    int64_t id;
    double value;
    const char* text;
  };
  // A transcript applies only to a whole value it lists: 1 becomes its text with the number
  // behind, while 3 and 1.5 stay plain numbers.
  for (const Setting& s : {Setting{2, 1, "Ручной (1)"}, Setting{2, 2, "Авто (2)"},
                           Setting{2, 3, "3"}, Setting{2, 1.5, "1.5"}, Setting{5, 1, "1"},
                           Setting{5, 50.25, "50.25"}, Setting{5, -0.1, "-0.1"},
                           Setting{2, kNaN, ""}, Setting{5, 1e21, "1e+21"}}) {
    SCOPED_TRACE(std::to_string(s.id) + ": " + std::to_string(s.value));
    EXPECT_EQ(d.SettingText(d.settings.at(s.id), s.value), s.text);
  }
}

TEST(ViewerDictionaries, ItemsByDictionary) {
  const Dictionaries d = Sample();
  ASSERT_TRUE(d.FindItem(1, 2));
  EXPECT_EQ(d.FindItem(1, 2)->title, "Ток двигателя");
  ASSERT_TRUE(d.FindItem(0, 2));
  EXPECT_EQ(d.FindItem(0, 2)->title, "Режим");
  EXPECT_FALSE(d.FindItem(1, 5)) << "s5 is a setting";
  EXPECT_FALSE(d.FindItem(0, 9));
}

// The dictionaries as read from a history.
class ViewerDictionariesRead : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeTinyHistory(path); }
  sql::Connection Open() { return OpenHistory(path, sql::Connection::Access::kAny); }
  // Must stay declared before path, whose initializer calls dir.File.
  histconv::testing::TempDir dir;
  std::string path = dir.File("h.his");
};

TEST_F(ViewerDictionariesRead, TheItemsWithAColumn) {
  sql::Connection db = Open();
  const Dictionaries d = ReadDictionaries(db);
  ASSERT_EQ(d.params.size(), 3u) << "p9 has no column in params";
  const Item& p3 = d.params.at(3);
  EXPECT_EQ(p3.key, "p3");
  EXPECT_EQ(p3.dic, 1);
  EXPECT_EQ(p3.title, "U") << "an empty title takes the name";
  EXPECT_EQ(p3.units, "В");
  EXPECT_EQ(d.params.at(2).title, "Ток двигателя");
  EXPECT_TRUE(d.hasSettings);
  EXPECT_EQ(d.settingIds, (std::vector<int64_t>{1, 2, 3, 4})) << "s8 has no column in settings";
  EXPECT_EQ(d.settings.at(2).key, "s2");
  EXPECT_EQ(d.settings.at(2).dic, 0);
  EXPECT_EQ(d.settings.at(2).transcript, 7);
  EXPECT_EQ(d.settings.at(1).transcript, 0);
  EXPECT_EQ(d.transcripts.at(7).at(2), "Авто");
  EXPECT_EQ(d.events.at(2), "Останов");
  EXPECT_EQ(d.defenses.at(7), "Перегрузка");
  EXPECT_EQ(d.statusBits.at(1).size(), 2u) << "bit 64 lies outside a code";
}

TEST_F(ViewerDictionariesRead, TranscriptOfNoNumberIsNone) {
  // The temporary connection is gone at the end of the statement, before Open reads the file. NULL
  // and text both read as 0, the value of a setting without a transcript.
  sql::Connection(path).Exec(
      "UPDATE settings_dictionary SET Transcript = NULL WHERE ID = 2;"
      "UPDATE settings_dictionary SET Transcript = 'x' WHERE ID = 3;");
  sql::Connection db = Open();
  const Dictionaries d = ReadDictionaries(db);
  EXPECT_EQ(d.settings.at(2).transcript, 0);
  EXPECT_EQ(d.settings.at(3).transcript, 0);
  EXPECT_EQ(d.settingIds.size(), 4u);
}

TEST_F(ViewerDictionariesRead, OptionalTablesMayBeMissing) {
  // The rows of settings_dictionary stay, yet no setting is listed, since none has a column any
  // more.
  sql::Connection(path).Exec(
      "DROP TABLE settings; DROP TABLE transcript; DROP TABLE events_dictionary;"
      "DROP TABLE defenses_dictionary; DROP TABLE status_dictionary; DROP TABLE ormelia;");
  sql::Connection db = Open();
  const Dictionaries d = ReadDictionaries(db);
  EXPECT_EQ(d.params.size(), 3u);
  EXPECT_FALSE(d.hasSettings);
  EXPECT_TRUE(d.settings.empty());
  EXPECT_TRUE(d.settingIds.empty());
  EXPECT_TRUE(d.events.empty() && d.defenses.empty() && d.statusBits.empty());
  EXPECT_TRUE(d.transcripts.empty());
}

}  // namespace
}  // namespace histconv::view
