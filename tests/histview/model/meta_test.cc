/*
 * Checks the JSON that describes a history as a whole: its header, the problems met while reading
 * it, its charts, bookmarks and error history. The tests on the tiny history change a small
 * database with one SQL statement and run only WriteHeaderContext on it, while those on generated
 * histories open a History and look at its Meta. The former show that the snapshot and the version
 * are read apart, so that losing one leaves the other in the header.
 */
#include "histview/model/meta.h"

#include <gtest/gtest.h>

#include "histview/model/history.h"
#include "histview/store/tables.h"
#include "support/viewer_tiny_history.h"
#include "support/generated_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

using nlohmann::json;

// The header's snapshot and version of the tiny history after a change to it.
struct HeaderParts {
  json header = json::object();
  json problems = json::array();
};

// Builds the tiny history at path, runs change on it as SQL (empty: leaves it as made) and reads
// the header context. The connection that runs the change is a temporary, closed at the end of its
// statement, before the file is opened for reading.
HeaderParts ReadHeaderParts(const std::string& path, const std::string& change) {
  testing::MakeTinyHistory(path);
  if (!change.empty()) sql::Connection(path).Exec(change);
  sql::Connection db = OpenHistory(path, sql::Connection::Access::kAny);
  ContextReader context(db);
  HeaderParts parts;
  WriteHeaderContext(context, parts.header, parts.problems);
  return parts;
}

TEST(ViewerMeta, TheSnapshotIsTheLastSettingsRowAndTheVersionTheLastRecord) {
  histconv::testing::TempDir dir;
  const HeaderParts parts = ReadHeaderParts(dir.File("h.his"), "");
  // The field comes without its fraction: the settings page of the same history gives 79.4 for it,
  // the header 79.0.
  EXPECT_EQ(parts.header,
            (json{{"snapshot", json::array({json{{"name", "well"}, {"value", 1234.0}},
                                            json{{"name", "mode"}, {"value", 2.0}},
                                            json{{"name", "cluster"}, {"value", 56.0}},
                                            json{{"name", "field"}, {"value", 79.0}}})},
                  {"well", 1234.0}, {"cluster", 56.0}, {"field", 79.0},
                  {"version", 150401101}}));
  // The page reads the values as numbers of its own kind: 1234.0, never 1234.
  EXPECT_EQ(parts.header["well"].dump(), "1234.0");
  // JSON numbers compare by value, so 150401101 and 150401101.0 would both pass the comparison
  // above. Only the dumped text shows that the version is an integer while the well is a double.
  EXPECT_EQ(parts.header["version"].dump(), "150401101");
  EXPECT_TRUE(parts.problems.empty()) << parts.problems.dump();
}

TEST(ViewerMeta, ASnapshotThatCannotBeReadIsAProblem) {
  struct Case {
    const char* change;
    bool snapshot;
    const char* problem;   // empty: none
  };
  histconv::testing::TempDir dir;
  int n = 0;
  // Three outcomes are told apart. A cell with text, or with a number as large as 1e300, becomes
  // null and the rest of the snapshot stays. No settings rows, or no ormelia rows with dic 0,
  // means no snapshot and no problem. An ormelia table that is missing or points to something
  // unusable means no snapshot and one problem.
  for (const Case& c :
       {Case{"UPDATE settings SET p1 = 'x' WHERE ID = 3;", true, ""},
        Case{"UPDATE settings SET p1 = 1e300 WHERE ID = 3;", true, ""},
        Case{"DELETE FROM settings;", false, ""},
        Case{"DELETE FROM ormelia WHERE dic = 0;", false, ""},
        Case{"UPDATE ormelia SET id_dictionary = 'two' WHERE ID = 2;", false,
             "ormelia: id_dictionary не является целым числом"},
        Case{"UPDATE ormelia SET id_dictionary = 8 WHERE ID = 2;", false, "нет столбца"},
        Case{"DROP TABLE ormelia;", false, "ormelia"}}) {
    SCOPED_TRACE(c.change);
    // Each case gets a file of its own (c1.his, c2.his and so on), so the changes do not add up.
    const HeaderParts parts =
        ReadHeaderParts(dir.File("c" + std::to_string(++n) + ".his"), c.change);
    EXPECT_EQ(parts.header.contains("snapshot"), c.snapshot);
    EXPECT_EQ(parts.header.contains("well"), c.snapshot);
    if (c.snapshot) {
      EXPECT_TRUE(parts.header["well"].is_null()) << "a cell that holds no number";
      EXPECT_EQ(parts.header["snapshot"][0], (json{{"name", "well"}, {"value", nullptr}}));
      EXPECT_EQ(parts.header["field"], 79.0);
    }
    // Tests the first character: an empty string starts with its terminating zero and counts as no
    // problem.
    if (*c.problem) {
      ASSERT_EQ(parts.problems.size(), 1u);
      const std::string problem = parts.problems[0];
      // rfind with position 0 can match only at the start, so this checks the prefix without
      // searching the whole text.
      EXPECT_EQ(problem.rfind("номера скважины, куста и месторождения не прочитаны: ", 0), 0u)
          << problem;
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    } else {
      EXPECT_TRUE(parts.problems.empty()) << parts.problems.dump();
    }
    EXPECT_EQ(parts.header["version"], 150401101) << "the version is read on its own";
  }
}

TEST(ViewerMeta, TheVersionOnlyFromANumber) {
  histconv::testing::TempDir dir;
  int n = 0;
  // The version needs both a number in p1 of the last record, ID 6, and its entry in
  // params_dictionary under the expected name and ID. Breaking any one of these drops the key
  // without reporting a problem.
  for (const char* change :
       {"UPDATE params SET p1 = NULL WHERE ID = 6;", "UPDATE params SET p1 = 'x' WHERE ID = 6;",
        "DELETE FROM params;", "UPDATE params_dictionary SET Name = 'Old' WHERE ID = 1;",
        "UPDATE params_dictionary SET ID = 10 WHERE ID = 1;"}) {
    SCOPED_TRACE(change);
    const HeaderParts parts = ReadHeaderParts(dir.File("v" + std::to_string(++n) + ".his"), change);
    EXPECT_FALSE(parts.header.contains("version"));
    EXPECT_TRUE(parts.header.contains("snapshot"));
    EXPECT_TRUE(parts.problems.empty()) << parts.problems.dump();
  }
}

// The meta of a generated history: its header, the charts and bookmarks its dictionaries
// define, and no problem; no error history.
TEST(ViewerMeta, OfAGeneratedHistory) {
  History h(histconv::testing::PlainGeneratedHistory(), "plain.his");
  const json& meta = h.Meta();
  const json& header = meta["header"];
  EXPECT_EQ(header["records"], 3000);
  EXPECT_EQ(header["first"], "2016.10.25 00:00:00");
  // 3000 records a minute apart span 2999 minutes, which is two days and 119 minutes after the
  // first: 01:59 on the 27th.
  EXPECT_EQ(header["last"], "2016.10.27 01:59:00");
  EXPECT_EQ(header["version"], 150401100);
  EXPECT_TRUE(header["well"].is_number());
  EXPECT_TRUE(header["cluster"].is_number());
  EXPECT_TRUE(header["field"].is_number());
  // The sizes are asserted, not just expected, because the lines below index into the arrays.
  ASSERT_EQ(meta["charts"].size(), 2u);
  EXPECT_EQ(meta["charts"][0]["title"], "Токи");
  EXPECT_EQ(meta["charts"][0]["items"][0]["title"], "Ток двигателя");
  EXPECT_EQ(meta["charts"][0]["items"][0]["units"], "А");
  ASSERT_EQ(meta["bookmarks"].size(), 2u);
  EXPECT_EQ(meta["bookmarks"][0]["title"], "Двигатель");
  EXPECT_EQ(meta["errorHistory"]["rows"], 0);
  EXPECT_TRUE(meta["problems"].empty()) << meta["problems"];
}

// A history with an error history: its rows, and its items (the parameters, as "e" keys).
TEST(ViewerMeta, TheErrorHistorysRowsAndItems) {
  History h(histconv::testing::ErrorGeneratedHistory(), "errors.his");
  const json& eh = h.Meta()["errorHistory"];
  EXPECT_EQ(eh["rows"], 40);
  ASSERT_EQ(eh["items"].size(), 12u);
  // Items are counted from 0 and parameters from 1, so the item at index 1 is parameter 2, with
  // the key e2.
  EXPECT_EQ(eh["items"][1]["key"], "e2");
  EXPECT_EQ(eh["items"][1]["dic"], 2);
  EXPECT_EQ(eh["items"][1]["title"], "Ток двигателя");
}

}  // namespace
}  // namespace histconv::view
