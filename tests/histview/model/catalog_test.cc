#include "histview/model/catalog.h"

#include <gtest/gtest.h>

#include "histview/store/tables.h"
#include "support/viewer_tiny_history.h"
#include "support/generated_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

using nlohmann::json;

json Catalog(const std::string& path, const std::string& change = "") {
  if (!change.empty()) sql::Connection(path).Exec(change);
  sql::Connection db = OpenHistory(path, sql::Connection::Access::kAny);
  return CatalogJson(db, ReadDictionaries(db));
}

std::vector<std::string> Keys(const json& items) {
  std::vector<std::string> keys;
  for (const json& item : items) {
    keys.push_back(item.is_string() ? item.get<std::string>() : item["key"].get<std::string>());
  }
  return keys;
}

TEST(ViewerCatalog, EveryItemWithAColumnAndTheExportedParametersByUnits) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  // The export carries U, then I, then U again and a parameter without a column.
  const json c = Catalog(path, "DELETE FROM ormelia WHERE dic = 1; INSERT INTO ormelia VALUES "
                               "(5, 'U', 1, 3), (6, 'I', 1, 2), (7, 'U2', 1, 3), (8, 'X', 1, 9);");
  EXPECT_EQ(Keys(c["params"]), (std::vector<std::string>{"p1", "p2", "p3"})) << "p9 has no column";
  EXPECT_EQ(c["params"][2]["title"], "U") << "an empty title takes the name";
  EXPECT_EQ(c["params"][1]["units"], "А");
  EXPECT_EQ(Keys(c["settings"]), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
  EXPECT_EQ(Keys(c["exported"]), (std::vector<std::string>{"p3", "p2"})) << "each once, in order";
  ASSERT_EQ(c["unitPanels"].size(), 2u);
  EXPECT_EQ(c["unitPanels"][0]["title"], "В");
  EXPECT_EQ(Keys(c["unitPanels"][0]["items"]), std::vector<std::string>{"p3"});
  EXPECT_EQ(c["unitPanels"][1]["title"], "А");
}

TEST(ViewerCatalog, WithoutAnExportListEveryParameterAndLongUnitsSplit) {
  histconv::testing::TempDir dir;
  const std::string path = dir.File("h.his");
  testing::MakeTinyHistory(path);
  json c = Catalog(path, "DROP TABLE ormelia;");
  EXPECT_TRUE(c["exported"].empty());
  ASSERT_EQ(c["unitPanels"].size(), 3u);
  EXPECT_EQ(c["unitPanels"][0]["title"], "Без единиц");
  EXPECT_EQ(Keys(c["unitPanels"][0]["items"]), std::vector<std::string>{"p1"});

  // More parameters of one unit than a chart holds go on in another panel of that unit.
  std::string sql = "ALTER TABLE params ADD COLUMN p20 REAL;";
  for (int id = 20; id <= 20 + static_cast<int>(kUnitPanelItems); ++id) {
    if (id > 20) sql += "ALTER TABLE params ADD COLUMN p" + std::to_string(id) + " REAL;";
    sql += "INSERT INTO params_dictionary VALUES (" + std::to_string(id) + ", 'T" +
           std::to_string(id) + "', '', '°C', 0);";
  }
  c = Catalog(path, sql);
  ASSERT_EQ(c["unitPanels"].size(), 5u);
  EXPECT_EQ(c["unitPanels"][3]["title"], "°C");
  EXPECT_EQ(c["unitPanels"][3]["items"].size(), kUnitPanelItems);
  EXPECT_EQ(Keys(c["unitPanels"][4]["items"]), std::vector<std::string>{"p32"});
}

// The catalog of a generated history: its parameters in the order of their ids, and panels
// by units of what it exports, none empty or beyond a panel's size.
TEST(ViewerCatalog, OfAGeneratedHistory) {
  const json c = Catalog(histconv::testing::PlainGeneratedHistory());
  ASSERT_GT(c["params"].size(), 1u);
  EXPECT_EQ(c["params"][1]["key"], "p2");
  ASSERT_FALSE(c["unitPanels"].empty());
  for (const json& panel : c["unitPanels"]) {
    EXPECT_FALSE(panel["items"].empty()) << panel;
    EXPECT_LE(panel["items"].size(), kUnitPanelItems);
  }
}

}  // namespace
}  // namespace histconv::view
