#include "histview/context_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "histview/tables.h"
#include "histview/tiny_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

class ViewerContextReader : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeTinyHistory(path); }
  sql::Connection Open() { return OpenHistory(path, sql::Connection::Access::kAny); }
  histconv::testing::TempDir dir;
  std::string path = dir.File("h.his");
};

TEST_F(ViewerContextReader, DictionariesHoldTheItemsWithAColumn) {
  sql::Connection db = Open();
  const Dictionaries d = ReadDictionaries(db);
  ASSERT_EQ(d.params.size(), 3u) << "p9 has no column in params";
  const Item& p3 = d.params.at(3);
  EXPECT_EQ(p3.key, "p3");
  EXPECT_EQ(p3.dic, 1);
  EXPECT_EQ(p3.title, "U") << "an empty title takes the name";
  EXPECT_EQ(p3.units, "В");
  EXPECT_TRUE(d.hasSettings);
  EXPECT_EQ(d.settingIds, (std::vector<int64_t>{1, 2, 3, 4})) << "s8 has no column in settings";
  EXPECT_EQ(d.settings.at(2).key, "s2");
  EXPECT_EQ(d.settings.at(2).dic, 0);
  EXPECT_EQ(d.settings.at(2).transcript, 7);
  EXPECT_EQ(d.transcripts.at(7).at(2), "Авто");
  EXPECT_EQ(d.events.at(2), "Останов");
  EXPECT_EQ(d.defenses.at(7), "Перегрузка");
  EXPECT_EQ(d.statusBits.at(1).size(), 2u) << "bit 64 lies outside a code";
}

TEST_F(ViewerContextReader, OptionalTablesMayBeMissing) {
  sql::Connection(path).Exec(
      "DROP TABLE settings; DROP TABLE transcript; DROP TABLE events_dictionary;"
      "DROP TABLE defenses_dictionary; DROP TABLE status_dictionary; DROP TABLE ormelia;");
  sql::Connection db = Open();
  const Dictionaries d = ReadDictionaries(db);
  EXPECT_EQ(d.params.size(), 3u);
  EXPECT_FALSE(d.hasSettings);
  EXPECT_TRUE(d.settings.empty());
  EXPECT_TRUE(d.events.empty() && d.defenses.empty() && d.statusBits.empty());
  const HeaderContext h = ReadHeaderContext(db, d);
  EXPECT_FALSE(h.snapshot);
  ASSERT_TRUE(h.snapshotProblem);
  EXPECT_NE(h.snapshotProblem->find("ormelia"), std::string::npos) << *h.snapshotProblem;
  EXPECT_EQ(h.version, 150401101);
}

TEST_F(ViewerContextReader, TheSnapshotIsTheLastSettingsRowAndTheVersionTheLastRecord) {
  {
    sql::Connection db = Open();
    const HeaderContext h = ReadHeaderContext(db, ReadDictionaries(db));
    ASSERT_TRUE(h.snapshot);
    ASSERT_EQ(h.snapshot->size(), 4u) << "the ormelia items of the settings dictionary";
    EXPECT_EQ((*h.snapshot)[0].name, "well");
    EXPECT_EQ((*h.snapshot)[0].value, 1234);
    EXPECT_EQ((*h.snapshot)[3].name, "field");
    EXPECT_EQ((*h.snapshot)[3].value, 79.4);
    EXPECT_FALSE(h.snapshotProblem);
    EXPECT_EQ(h.version, 150401101);
  }
  struct Case {
    const char* change;
    bool snapshot;
    const char* problem;   // empty: none
  };
  int n = 0;
  for (const Case& c :
       {Case{"UPDATE settings SET p1 = 'x' WHERE ID = 3;", true, ""},
        Case{"DELETE FROM settings;", false, ""},
        Case{"DELETE FROM ormelia WHERE dic = 0;", false, ""},
        Case{"UPDATE ormelia SET id_dictionary = 'two' WHERE ID = 2;", false,
             "ormelia: id_dictionary is not an integer"},
        Case{"UPDATE ormelia SET id_dictionary = 8 WHERE ID = 2;", false, "no such column"}}) {
    SCOPED_TRACE(c.change);
    const std::string copy = dir.File("c" + std::to_string(++n) + ".his");
    testing::MakeTinyHistory(copy);
    sql::Connection(copy).Exec(c.change);
    sql::Connection db = OpenHistory(copy, sql::Connection::Access::kAny);
    const HeaderContext h = ReadHeaderContext(db, ReadDictionaries(db));
    EXPECT_EQ(h.snapshot.has_value(), c.snapshot);
    if (h.snapshot) {
      EXPECT_TRUE(std::isnan((*h.snapshot)[0].value));
    }
    if (*c.problem) {
      ASSERT_TRUE(h.snapshotProblem);
      EXPECT_NE(h.snapshotProblem->find(c.problem), std::string::npos) << *h.snapshotProblem;
    } else {
      EXPECT_FALSE(h.snapshotProblem) << *h.snapshotProblem;
    }
    EXPECT_EQ(h.version, 150401101);
  }
  // The version only from a number.
  sql::Connection(path).Exec("UPDATE params SET p1 = NULL WHERE ID = 6;");
  sql::Connection db = Open();
  EXPECT_FALSE(ReadHeaderContext(db, ReadDictionaries(db)).version);
}

}  // namespace
}  // namespace histconv::view
