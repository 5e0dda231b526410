/*
 * Runs Decryptor::Decrypt on small generated exports and checks the SQLite database it leaves
 * beside the XML. Unpack writes the dictionary XML and the two histories under one stem, Decrypt
 * is given the XML's path, and Query reads the resulting .his file back. The environment records
 * pauses, console text and traces, so the tests can also check how Decrypt waited and what it
 * reported. A test that needs changed input overwrites a file after Unpack and before Decrypt.
 */
#include "archive/decryptor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "db/sqlite.h"
#include "support/db_rows.h"
#include "support/file_bytes.h"
#include "support/history_bytes.h"
#include "support/history_db_test.h"
#include "support/history_fixture.h"
#include "support/test_env.h"

namespace histconv::testing {
namespace {

// A test environment that can act at a given pause.
class WaitingEnv : public TestEnv {
 public:
  void SleepMs(int milliseconds) override {
    // The base call comes first because it records the pause: the callback then gets a count that
    // includes it, so the first pause is number 1.
    TestEnv::SleepMs(milliseconds);
    if (on_sleep) on_sleep(static_cast<int>(sleeps.size()));
  }
  std::function<void(int)> on_sleep;
};

Dictionaries StationDictionaries() {
  Dictionaries d;
  // The text beside each number sets the decimal places of that value: with "2" for parameter 1 a
  // raw 250 is stored as 2.5, and with "1" for setting 3 a raw 56 as 5.6.
  d.params = {{1, "2"}, {4, "0"}};
  d.settings = {{1, "0"}, {3, "1"}};
  d.consider = "1";
  return d;
}

std::vector<ParamRecord> ParamRecords(int count) {
  std::vector<ParamRecord> records;
  for (int i = 1; i <= count; ++i) {
    ParamRecord r;
    r.id = i;
    r.stamp = 1477398896u + static_cast<uint32_t>(i);
    r.values = {i, -i};
    records.push_back(r);
  }
  return records;
}

std::vector<SettingRecord> SettingRecords(int count) {
  std::vector<SettingRecord> records;
  for (int i = 1; i <= count; ++i) {
    SettingRecord r;
    r.id = i;
    r.set_num = 3;
    // Old and new values take the decimals of setting 3, so record 1 goes in as 10 and 20 and
    // comes out as 1.0 and 2.0.
    r.old_value = 10 * i;
    r.new_value = 10 * i + 10;
    r.values = {1234, 56};
    records.push_back(r);
  }
  return records;
}

std::string Query(const std::string& db, const std::string& query) {
  sql::Connection c(db, sql::Connection::Mode::kReadOnly);
  return Scalar(c, query);
}

class DecryptorTest : public HistoryDbTest<WaitingEnv> {
 protected:

  // The unpacked archive: dictionary export XML and the histories beside it.
  void Unpack(const std::string& stem, bool with_xml = true, bool parhist = true,
              bool sethist = true) {
    if (with_xml) WriteFileBytes(stem + ".xml", DictionaryXml(StationDictionaries()));
    if (parhist) WriteFileBytes(stem + ".parhist", ParamBytes(ParamRecords(250)));
    if (sethist) WriteFileBytes(stem + ".sethist", SettingBytes(SettingRecords(3)));
  }

  Decryptor decryptor_{trace_};
};

TEST_F(DecryptorTest, BuildsTheDatabaseBesideTheXml) {
  Unpack(dir_.File("dump"));
  ASSERT_EQ(decryptor_.Decrypt(dir_.File("dump.xml")), 0);
  EXPECT_TRUE(env_.sleeps.empty());
  EXPECT_EQ(env_.console, (std::vector<std::string>{"Создание таблиц\n", "* ", "* "}));
  const std::string db = dir_.File("dump.his");
  EXPECT_EQ(Query(db, "SELECT count(*) FROM params"), "250");
  EXPECT_EQ(Query(db, "SELECT p1 || '|' || p4 FROM params WHERE ID = 250"), "2.5|-250.0");
  EXPECT_EQ(Query(db, "SELECT group_concat(Value_old || '/' || Value_new || '/' || p1 || '/' || p3, ' ') "
                      "FROM settings"),
            "1.0/2.0/1234.0/5.6 2.0/3.0/1234.0/5.6 3.0/4.0/1234.0/5.6");
  ASSERT_EQ(env_.traces.size(), 1u);   // the last settings statement
  EXPECT_EQ(env_.traces[0].rfind("settingsINSERT INTO settings VALUES (1, 0, 0, 3, 1, 2, 1234, 5.6),", 0), 0u)
      << env_.traces[0];
  // The connection of the build is closed: the file is left with no journal beside it.
  EXPECT_FALSE(std::filesystem::exists(db + "-journal"));
}

TEST_F(DecryptorTest, EmptyPath) {
  // An empty path is turned down before the console heading is printed and before any pause.
  EXPECT_EQ(decryptor_.Decrypt(""), -1);
  EXPECT_TRUE(env_.sleeps.empty());
  EXPECT_TRUE(env_.traces.empty());
  EXPECT_TRUE(env_.console.empty());
}

TEST_F(DecryptorTest, WaitsForTheXml) {
  const std::string stem = dir_.File("dump");
  Unpack(stem, /*with_xml=*/false);
  env_.on_sleep = [&](int pause) {
    // The XML appears during the third pause, so the look after it succeeds and no fourth pause
    // follows.
    if (pause == 3) WriteFileBytes(stem + ".xml", DictionaryXml(StationDictionaries()));
  };
  EXPECT_EQ(decryptor_.Decrypt(stem + ".xml"), 0);
  EXPECT_EQ(env_.sleeps, (std::vector<int>{1000, 1000, 1000}));
  EXPECT_EQ(Query(dir_.File("dump.his"), "SELECT count(*) FROM params"), "250");
}

TEST_F(DecryptorTest, XmlThatNeverComes) {
  Unpack(dir_.File("dump"), /*with_xml=*/false);
  EXPECT_EQ(decryptor_.Decrypt(dir_.File("dump.xml")), -1);
  // Parentheses make this five elements of 1000; braces would make the two elements 5 and 1000.
  EXPECT_EQ(env_.sleeps, (std::vector<int>(5, 1000)));
  EXPECT_EQ(env_.console, std::vector<std::string>{"Создание таблиц\n"});
  ASSERT_EQ(env_.traces.size(), 1u);
  EXPECT_EQ(env_.traces[0].rfind("ERROR файлDecryptor::Строка 52::Decrypt() >> ", 0), 0u)
      << env_.traces[0];
  EXPECT_EQ(env_.boxes.size(), 1u);
  // The new database stays, with its empty tables.
  EXPECT_EQ(Query(dir_.File("dump.his"), "SELECT count(*) FROM params_dictionary"), "0");
}

TEST_F(DecryptorTest, MissingHistoriesStillBuild) {
  Unpack(dir_.File("dump"), true, /*parhist=*/false, /*sethist=*/false);
  EXPECT_EQ(decryptor_.Decrypt(dir_.File("dump.xml")), 0);
  EXPECT_EQ(Query(dir_.File("dump.his"), "SELECT count(*) FROM params"), "0");
  EXPECT_EQ(Query(dir_.File("dump.his"), "SELECT count(*) FROM settings"), "0");
  EXPECT_TRUE(env_.traces.empty());
}

TEST_F(DecryptorTest, FailingDictionarySection) {
  WriteFileBytes(dir_.File("dump.xml"),
           "<export><params_dictionary><item/></params_dictionary><ormelia/></export>");
  // This failure is only returned: unlike an XML that never comes, it leaves no trace line.
  EXPECT_EQ(decryptor_.Decrypt(dir_.File("dump.xml")), -1);
  EXPECT_TRUE(env_.traces.empty());
}

// A rejected statement of the parameter history takes none of its rows with it, and the
// build goes on.
TEST_F(DecryptorTest, RejectedParameterStatementLeavesWholeStatements) {
  const std::string stem = dir_.File("dump");
  Unpack(stem);
  std::vector<ParamRecord> records = ParamRecords(250);
  // Record 150 now repeats ID 120. IDs 101 to 119 have no clash of their own but are missing too,
  // and so are 201 to 250, which leaves 100 rows with 100 as the highest ID.
  records[149].id = 120;
  WriteFileBytes(stem + ".parhist", ParamBytes(records));
  EXPECT_EQ(decryptor_.Decrypt(stem + ".xml"), 0);
  EXPECT_EQ(Query(dir_.File("dump.his"), "SELECT count(*) || '/' || max(ID) FROM params"),
            "100/100");
  EXPECT_EQ(Query(dir_.File("dump.his"), "SELECT count(*) FROM settings"), "3");
}

TEST_F(DecryptorTest, FailurePassedOnByADecoder) {
  Dictionaries d = StationDictionaries();
  // settings[1] is the entry for setting 3; its decimals are no longer a number, so the settings
  // history fails after the 250 parameter rows are in.
  d.settings[1].second = "'abc'";
  Unpack(dir_.File("dump"));
  // Must come after Unpack, which writes the valid dictionary to the same path.
  WriteFileBytes(dir_.File("dump.xml"), DictionaryXml(d));
  EXPECT_EQ(decryptor_.Decrypt(dir_.File("dump.xml")), -1);
  ASSERT_EQ(env_.traces.size(), 1u);
  EXPECT_EQ(env_.traces[0].rfind("ERROR файлDecryptor::Строка 52::Decrypt() >> ", 0), 0u)
      << env_.traces[0];
  EXPECT_EQ(Query(dir_.File("dump.his"), "SELECT count(*) FROM params"), "250");
}

TEST_F(DecryptorTest, PathsShareTheXmlStem) {
  // The dot in the folder name must not be taken for an extension: cutting "a.b/dump" at its last
  // dot would give "a.his" instead of "a.b/dump.his".
  std::filesystem::create_directory(dir_.File("a.b"));
  const std::string stem = dir_.File("a.b/dump");
  Unpack(stem, /*with_xml=*/false);
  WriteFileBytes(stem, DictionaryXml(StationDictionaries()));   // the XML without extension
  EXPECT_EQ(decryptor_.Decrypt(stem), 0);
  EXPECT_EQ(Query(stem + ".his", "SELECT count(*) FROM params"), "250");
  EXPECT_EQ(Query(stem + ".his", "SELECT count(*) FROM settings"), "3");
}

}  // namespace
}  // namespace histconv::testing
