/*
 * Checks which panels, grid columns and page parameters come out of the layout tables, and what
 * takes their place when these are empty or gone. A test calls Read once, with its change to the
 * tiny history, and then looks at the results kept in the fixture.
 */
#include "histview/model/layout.h"

#include <gtest/gtest.h>

#include "histview/model/dictionaries.h"
#include "histview/store/tables.h"
#include "support/viewer_tiny_history.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

class ViewerLayout : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeTinyHistory(path); }
  // The change is finished on its own connection before the history is opened. The dictionaries
  // come first, since both calls after them look items up there.
  void Read(const std::string& change = "") {
    if (!change.empty()) sql::Connection(path).Exec(change);
    sql::Connection db = OpenHistory(path, sql::Connection::Access::kAny);
    dictionaries = ReadDictionaries(db);
    pageParameters = PageParameters(db, dictionaries);
    layout = ReadLayout(db, dictionaries);
  }
  // Keeps order and repeats, so the expected lists check both.
  static std::vector<std::string> Keys(const Panel& panel) {
    std::vector<std::string> keys;
    for (const Item& item : panel.items) keys.push_back(item.key);
    return keys;
  }
  histconv::testing::TempDir dir;
  std::string path = dir.File("h.his");
  Dictionaries dictionaries;
  std::vector<int64_t> pageParameters;
  Layout layout;
};

TEST_F(ViewerLayout, ChartsBookmarksAndGridAsTheDictionaryTablesName) {
  Read();
  ASSERT_EQ(layout.charts.size(), 2u);
  EXPECT_EQ(layout.charts[0].name, "currents");
  EXPECT_EQ(layout.charts[0].title, "Токи");
  // An item named twice is shown twice in its chart, while pageParameters below holds it once.
  EXPECT_EQ(Keys(layout.charts[0]), (std::vector<std::string>{"p2", "p2"}));
  EXPECT_EQ(layout.charts[0].problems,
            std::vector<std::string>{"элемент dic=1 id=9 не найден в словарях"});
  EXPECT_EQ(layout.charts[1].title, "voltages") << "an empty title takes the name";
  EXPECT_EQ(Keys(layout.charts[1]), (std::vector<std::string>{"p3", "s2"})) << "settings too";
  ASSERT_EQ(layout.bookmarks.size(), 1u);
  EXPECT_EQ(Keys(layout.bookmarks[0]), (std::vector<std::string>{"p1", "p3"}));
  // Dictionary 2 is neither the settings (0) nor the parameters (1), so the item is dropped and
  // noted.
  EXPECT_EQ(layout.bookmarks[0].problems,
            std::vector<std::string>{"элемент dic=2 id=1 не найден в словарях"});
  EXPECT_EQ(layout.gridIds, (std::vector<int64_t>{3, 2})) << "p9 has no column";
  // The charts' parameters, then the bookmarks', each once.
  EXPECT_EQ(pageParameters, (std::vector<int64_t>{2, 3, 1}));
}

TEST_F(ViewerLayout, WithoutChartsTheRequiredParametersAndWithoutGridColumnsAllParameters) {
  Read("DELETE FROM chart_list; DELETE FROM grid_params;");
  ASSERT_EQ(layout.charts.size(), 2u) << "one panel per required parameter";
  EXPECT_EQ(layout.charts[0].name, "U");
  EXPECT_EQ(layout.charts[0].title, "U");
  EXPECT_EQ(Keys(layout.charts[0]), std::vector<std::string>{"p3"});
  EXPECT_EQ(layout.charts[1].title, "Ток двигателя");
  EXPECT_TRUE(layout.charts[1].problems.empty());
  EXPECT_EQ(layout.gridIds, (std::vector<int64_t>{1, 2, 3}));
  // The required parameters 3 and 2 come first, then p1 from the bookmark, whose p3 is already
  // there.
  EXPECT_EQ(pageParameters, (std::vector<int64_t>{3, 2, 1}));
}

TEST_F(ViewerLayout, MissingTablesGiveNoPanels) {
  // With params_required gone too, nothing can stand in for the charts; the grid still falls back
  // to all parameters.
  Read("DROP TABLE chart; DROP TABLE params_required; DROP TABLE bookmarks_list;"
       "DROP TABLE grid_params;");
  EXPECT_TRUE(layout.charts.empty());
  EXPECT_TRUE(layout.bookmarks.empty());
  EXPECT_EQ(layout.gridIds, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_TRUE(pageParameters.empty());
}

}  // namespace
}  // namespace histconv::view
