// The reader of a history's context, over the standard history of the export tests and
// changes to it.
#include "export/context_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/file_bytes.h"
#include "support/history_builder.h"
#include "support/test_env.h"

namespace histconv::testing {
namespace {

class ContextReaderTest : public ::testing::Test {
 protected:
  // A reader over the database as it is now (read-only, as the viewer opens it).
  ContextReader& Reader() {
    Forget();
    db_.emplace(path_, sql::Connection::Mode::kReadOnly);
    reader_.emplace(*db_);
    return *reader_;
  }
  // A new database in place of the one read (closed first: Windows replaces no open file).
  HistoryBuilder Build() {
    Forget();
    return HistoryBuilder(path_);
  }
  HistoryBuilder Standard() {
    Forget();
    return MakeStandardHistory(path_);
  }
  void Forget() {
    reader_.reset();
    db_.reset();
  }

  TempDir dir_;
  std::string path_ = dir_.File("a.his");
  std::optional<sql::Connection> db_;
  std::optional<ContextReader> reader_;
};

std::vector<std::string> Names(const std::vector<ContextItem>& items) {
  std::vector<std::string> names;
  for (const ContextItem& item : items) names.push_back(item.name);
  return names;
}

std::vector<std::optional<int64_t>> Ids(const std::vector<ContextItem>& items) {
  std::vector<std::optional<int64_t>> ids;
  for (const ContextItem& item : items) ids.push_back(item.id);
  return ids;
}

// A negative id in brackets, never in double quotes, which SQLite would read as a text
// when no column bears the name.
TEST(DictionaryColumnTest, NegativeIdsAreBracketed) {
  EXPECT_EQ(DictionaryColumn(0), "p0");
  EXPECT_EQ(DictionaryColumn(17), "p17");
  EXPECT_EQ(DictionaryColumn(-5), "[p-5]");
}

TEST_F(ContextReaderTest, ExportedItemsInTableOrder) {
  Standard()
      .Ormelia("bad text", 1, std::string("x"))
      .Ormelia("bad real", 1, 2.5)
      .Ormelia("third kind", 2, int64_t{1})
      .Close();
  ContextReader& reader = Reader();
  EXPECT_EQ(reader.ItemNames(),
            (std::vector<std::string>{"Скв", "reserve", "cluster", "field", "e4", "iPump", "temp",
                                      "bad text", "bad real", "third kind"}));
  const std::vector<ContextItem> settings = reader.SettingItems();
  EXPECT_EQ(Names(settings), (std::vector<std::string>{"Скв", "reserve", "cluster", "field", "e4"}));
  EXPECT_EQ(Ids(settings), (std::vector<std::optional<int64_t>>{10, 11, 12, 13, 14}));
  const std::vector<ContextItem> params = reader.ParameterItems();
  EXPECT_EQ(Names(params), (std::vector<std::string>{"iPump", "temp", "bad text", "bad real"}));
  EXPECT_EQ(Ids(params), (std::vector<std::optional<int64_t>>{3, 4, std::nullopt, std::nullopt}));
}

TEST_F(ContextReaderTest, LastSettingsRoundsAndLeavesNonNumbersAbsent) {
  Standard()
      .SettingsRow(2, {1.0, 1.0, 1.0, 1.0, 1.0})   // a second row of the highest ID: not read
      .Exec("UPDATE settings SET p10 = 2.5, p11 = 3.5, p12 = NULL, p13 = 'abc',"
            " p14 = 3000000000 WHERE rowid = 2;")
      .Close();
  const std::optional<SettingsRow> row = Reader().LastSettings({10, 11, 12, 13, 14});
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, (SettingsRow{2, 4, std::nullopt, std::nullopt, 3000000000}));
  // The columns asked for, in the order asked.
  EXPECT_EQ(Reader().LastSettings({14, 10}), (SettingsRow{3000000000, 2}));

  Build().Setting(-3, "negative").CreateParams().CreateSettings()
      .Exec("INSERT INTO settings (ID, \"p-3\") VALUES (1, 7), (4, -8);")
      .Close();
  EXPECT_EQ(Reader().LastSettings({-3}), (SettingsRow{-8}));

  Standard().Exec("DELETE FROM settings;").Close();
  EXPECT_EQ(Reader().LastSettings({10}), std::nullopt);
  EXPECT_THROW(Reader().LastSettings({99}), sql::SqlError);
}

TEST_F(ContextReaderTest, ParameterIdIsTheFirstEntryOfTheName) {
  Standard().Exec("INSERT INTO params_dictionary VALUES (0, 'p_I', '', '', 0);")
      .Close();
  EXPECT_EQ(Reader().ParameterId("p_I"), 0);   // table order: ID 0 comes first
  EXPECT_EQ(Reader().ParameterId("p_U"), 3);
  EXPECT_EQ(Reader().ParameterId("none"), std::nullopt);
  EXPECT_EQ(Reader().ParameterId("p_I' OR '1'='1"), std::nullopt);
}

// Dictionaries whose IDs are not kept integers (tables made without the fixed statements).
TEST_F(ContextReaderTest, DictionariesWithoutIntegerKeys) {
  Build()
      .Exec("DROP TABLE params_dictionary;")
      .Exec("CREATE TABLE params_dictionary (ID, Name, Title, Units, Degree);")
      .Exec("INSERT INTO params_dictionary VALUES ('x', 'p_I', 'a', '', 0), (2, 'p_I', 'b', '', 0),"
            " (2.0, 'p_U', 'c', 'V', 0), (2.5, 'p_T', 'd', '', 0);")
      .Close();
  EXPECT_EQ(Reader().ParameterId("p_I"), std::nullopt);
  EXPECT_EQ(Reader().ParameterId("p_U"), 2);
  const std::vector<DictionaryEntry> entries = Reader().ParameterDictionary();
  ASSERT_EQ(entries.size(), 2u);   // the entries of IDs that are no integer are left out
  EXPECT_EQ(entries[0].title, "b");
  EXPECT_EQ(entries[1].id, 2);
  EXPECT_EQ(entries[1].units, "V");

  Build()
      .Exec("DROP TABLE settings_dictionary;")
      .Exec("CREATE TABLE settings_dictionary (ID, Name, Title, Units, Transcript);")
      .Exec("INSERT INTO settings_dictionary VALUES (12, 'b', '', '', 'list'), ('x', 'c', '', '', 1),"
            " (3, 'a', '', '', '7');")
      .Close();
  const std::vector<DictionaryEntry> settings = Reader().SettingDictionary();
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].id, 3);   // in ID order, not table order
  EXPECT_EQ(settings[0].transcript, 7);
  EXPECT_EQ(settings[1].name, "b");
  EXPECT_EQ(settings[1].transcript, std::nullopt);
}

TEST_F(ContextReaderTest, Dictionaries) {
  Standard()
      .Exec("UPDATE params_dictionary SET Title = 'Ток', Units = 'А' WHERE ID = 2;")
      .Exec("UPDATE params_dictionary SET Title = NULL WHERE ID = 3;")
      .Exec("INSERT INTO settings_dictionary VALUES (9, 'mode', 'Режим', '', 0, 1, 0, 0, 4);")
      .Exec("UPDATE settings_dictionary SET Transcript = NULL WHERE ID = 10;")
      .Exec("INSERT INTO events_dictionary VALUES (5, 'start', 'Пуск'), (6, 'stop', 'Останов');")
      .Exec("DROP TABLE defenses_dictionary;")
      .Exec("INSERT INTO transcript VALUES (1, 4, 0, 'выкл'), (2, 4, 1, 'вкл'), (3, 5, 1, 'да'),"
            " (4, 4, 1, 'включено');")
      .Exec("INSERT INTO status_dictionary VALUES (1, 1, 0, 'работа'), (2, 1, 63, 'старший'),"
            " (3, 1, 64, 'за пределом'), (4, 2, -1, 'отрицательный'), (5, 2, 5, 'пятый');")
      .Close();
  ContextReader& reader = Reader();

  const std::vector<DictionaryEntry> params = reader.ParameterDictionary();
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[1].id, 2);
  EXPECT_EQ(params[1].name, "p_I");
  EXPECT_EQ(params[1].title, "Ток");
  EXPECT_EQ(params[1].units, "А");
  EXPECT_EQ(params[2].title, "");   // NULL as empty: the viewer falls back to the name

  const std::vector<DictionaryEntry> settings = reader.SettingDictionary();
  std::vector<int64_t> ids;
  for (const DictionaryEntry& e : settings) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{9, 10, 11, 12, 13, 14}));   // in ID order
  EXPECT_EQ(settings[0].title, "Режим");
  EXPECT_EQ(settings[0].transcript, 4);
  EXPECT_EQ(settings[1].transcript, std::nullopt);
  EXPECT_EQ(settings[2].transcript, 0);

  EXPECT_EQ(reader.EventTitles(),
            (std::map<int64_t, std::string>{{5, "Пуск"}, {6, "Останов"}}));
  EXPECT_TRUE(reader.DefenseTitles().empty());   // no table
  EXPECT_EQ(reader.Transcripts(),
            (std::map<int64_t, std::map<int64_t, std::string>>{
                {4, {{0, "выкл"}, {1, "включено"}}}, {5, {{1, "да"}}}}));   // the later entry wins
  EXPECT_EQ(reader.StatusBits(),
            (std::map<int, std::map<int, std::string>>{{1, {{0, "работа"}, {63, "старший"}}},
                                                       {2, {{5, "пятый"}}}}));
}

TEST_F(ContextReaderTest, ControllerVersionOfTheLastRecord) {
  struct Case {
    std::string change;
    std::optional<int64_t> version;
    bool throws = false;
  } cases[] = {
      {"", 160101001},
      // The record with the highest ID, whatever its time.
      {"UPDATE params SET p1 = 150300000, DTime = '2000.01.01 00:00:00' WHERE ID = 3;", 150300000},
      {"UPDATE params SET p1 = 150300000 WHERE ID = 1;", 160101001},
      {"UPDATE params SET p1 = 150300000.5 WHERE ID = 3;", 150300000},   // halves to even
      {"UPDATE params SET p1 = 150300001.5 WHERE ID = 3;", 150300002},
      {"UPDATE params SET p1 = NULL WHERE ID = 3;", std::nullopt},
      {"UPDATE params SET p1 = '' WHERE ID = 3;", std::nullopt},
      {"DELETE FROM params;", std::nullopt},
      {"DELETE FROM params_dictionary WHERE Name = 'Version';", std::nullopt},
      {"UPDATE params SET p1 = 'v1.2' WHERE ID = 3;", std::nullopt, true},
      {"DROP TABLE params_dictionary;"
       " CREATE TABLE params_dictionary (ID, Name, Title, Units, Degree);"
       " INSERT INTO params_dictionary VALUES ('1', 'Version', '', '', 0);",
       160101001},
      {"DROP TABLE params_dictionary;"
       " CREATE TABLE params_dictionary (ID, Name, Title, Units, Degree);"
       " INSERT INTO params_dictionary VALUES ('one', 'Version', '', '', 0);",
       std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    HistoryBuilder h = Standard();
    if (!c.change.empty()) h.Exec(c.change);
    h.Close();
    if (c.throws) {
      EXPECT_THROW(Reader().ControllerVersion(), Error);
    } else {
      EXPECT_EQ(Reader().ControllerVersion(), c.version);
    }
  }
}

TEST_F(ContextReaderTest, FirstAndLastRecordTimesGoById) {
  Build().Param(1, "x").CreateParams()
      .ParamsRow(7, std::string("2016.01.01 00:00:00"), {1.0})
      .ParamsRow(3, std::string("2017.01.01 00:00:00"), {1.0})
      .ParamsRow(5, kNull, {1.0})
      .Close();
  EXPECT_EQ(Reader().LastRecordTime(), "2016.01.01 00:00:00");
  EXPECT_EQ(Reader().FirstRecordTime(), "2017.01.01 00:00:00");
  Build().Param(1, "x").CreateParams().Close();
  EXPECT_EQ(Reader().LastRecordTime(), "");
  EXPECT_EQ(Reader().FirstRecordTime(), "");
}

// Only SQLite's own failures are thrown; a missing optional dictionary reads as empty.
TEST_F(ContextReaderTest, MissingTables) {
  Build()
      .Exec("DROP TABLE ormelia; DROP TABLE events_dictionary; DROP TABLE transcript;"
            " DROP TABLE status_dictionary; DROP TABLE settings_dictionary;")
      .Close();
  ContextReader& reader = Reader();
  EXPECT_THROW(reader.ItemNames(), sql::SqlError);
  EXPECT_THROW(reader.SettingItems(), sql::SqlError);
  EXPECT_THROW(reader.LastSettings({1}), sql::SqlError);
  EXPECT_THROW(reader.SettingDictionary(), sql::SqlError);
  EXPECT_THROW(reader.LastRecordTime(), sql::SqlError);
  EXPECT_TRUE(reader.EventTitles().empty());
  EXPECT_TRUE(reader.Transcripts().empty());
  EXPECT_TRUE(reader.StatusBits().empty());
}

}  // namespace
}  // namespace histconv::testing
