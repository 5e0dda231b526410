// The binary history imports: they recreate their tables from the current dictionaries.
#include <gtest/gtest.h>

#include "convert/log_convertor.h"
#include "support/history_fixture.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using ::histconv::testing::Dictionaries;
using ::histconv::testing::SaveFile;
using ::histconv::testing::TempDir;
using ::histconv::testing::TestEnv;

std::string Columns(sql::Connection& c, const std::string& table) {
  std::string names;
  auto st = c.Prepare("PRAGMA table_info(" + table + ")");
  while (st.Step()) names += st.CellText(1) + " ";
  return names;
}

class HistoryImportTest : public ::testing::Test {
 protected:
  HistoryImportTest() : trace_(env_), convertor_(trace_), db_(dir_.File("h.his")) {
    Dictionaries d;
    d.params = {{9, "1"}, {2, "0"}};
    d.settings = {{5, "0"}};
    testing::MakeHistoryDatabase(db_, d);
  }

  TempDir dir_;
  TestEnv env_;
  Velkor::Tracelog trace_;
  LogConvertor convertor_;
  std::string db_;
};

TEST_F(HistoryImportTest, ParamsIsRecreatedFromTheDictionary) {
  sql::Connection c(db_);
  c.Exec("CREATE TABLE params (ID INTEGER, old REAL)");
  c.Exec("INSERT INTO params VALUES (1, 2)");
  testing::ParamRecord r;
  r.id = 5;
  r.values = {20, 90};
  SaveFile(dir_.File("h.parhist"), testing::ParamBytes({r}));
  EXPECT_EQ(convertor_.ImportParhist(dir_.File("h.parhist"), c), 0);
  EXPECT_EQ(Columns(c, "params"),
            "ID DTime ID_Events KOD_KSU KOD_PUPCH ID_Defenses KODI_PUPCH KODI_KSU p2 p9 ");
  EXPECT_EQ(testing::Scalar(c, "SELECT group_concat(ID) FROM params"), "5");
  EXPECT_EQ(testing::Scalar(c, "SELECT p2 || ',' || p9 FROM params"), "20.0,90.0");
}

TEST_F(HistoryImportTest, SettingsIsRecreatedFromTheDictionary) {
  sql::Connection c(db_);
  c.Exec("CREATE TABLE settings (ID INTEGER)");
  c.Exec("INSERT INTO settings VALUES (1)");
  testing::SettingRecord r;
  r.id = 8;
  r.set_num = 5;
  r.values = {3};
  SaveFile(dir_.File("h.sethist"), testing::SettingBytes({r}));
  EXPECT_EQ(convertor_.ImportSethist(dir_.File("h.sethist"), c), 0);
  EXPECT_EQ(Columns(c, "settings"),
            "ID User_interface User_right Id_settings_dic Value_old Value_new p5 ");
  EXPECT_EQ(testing::Scalar(c, "SELECT group_concat(ID) FROM settings"), "8");
}

TEST_F(HistoryImportTest, MissingFilesLeaveEmptyTables) {
  sql::Connection c(db_);
  EXPECT_EQ(convertor_.ImportParhist(dir_.File("none.parhist"), c), -1);
  EXPECT_EQ(convertor_.ImportSethist(dir_.File("none.sethist"), c), -1);
  EXPECT_EQ(testing::Scalar(c, "SELECT count(*) FROM params"), "0");
  EXPECT_EQ(testing::Scalar(c, "SELECT count(*) FROM settings"), "0");
  EXPECT_EQ(Columns(c, "settings"),
            "ID User_interface User_right Id_settings_dic Value_old Value_new p5 ");
  EXPECT_TRUE(env_.traces.empty());
  EXPECT_TRUE(env_.console.empty());
}

// Without a file, an existing table is not dropped, so creating it again fails: params
// reports that itself, settings passes the failure on.
TEST_F(HistoryImportTest, MissingFileBesideAnExistingTable) {
  sql::Connection c(db_);
  c.Exec("CREATE TABLE params (ID INTEGER)");
  c.Exec("CREATE TABLE settings (ID INTEGER)");
  EXPECT_EQ(convertor_.ImportParhist(dir_.File("none.parhist"), c), -1);
  ASSERT_EQ(env_.traces.size(), 1u);
  EXPECT_EQ(env_.traces[0].rfind("..\\inc\\SqlMaster::MakeParams::Не удалось создать таблицу params > ", 0), 0u)
      << env_.traces[0];
  EXPECT_THROW(convertor_.ImportSethist(dir_.File("none.sethist"), c), Error);
}

}  // namespace
}  // namespace histconv
