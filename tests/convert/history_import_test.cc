// The binary history imports: they recreate their tables from the current dictionaries.
#include <gtest/gtest.h>

#include <functional>

#include "convert/log_convertor.h"
#include "support/db_rows.h"
#include "support/file_bytes.h"
#include "support/history_bytes.h"
#include "support/history_db_test.h"
#include "support/history_fixture.h"
#include "support/test_env.h"

namespace histconv::testing {
namespace {

std::string Columns(sql::Connection& c, const std::string& table) {
  std::string names;
  auto st = c.Prepare("PRAGMA table_info(" + table + ")");
  while (st.Step()) names += st.CellText(1) + " ";
  return names;
}

class HistoryImportTest : public HistoryDbTest<> {
 protected:
  HistoryImportTest() {
    Dictionaries d;
    d.params = {{9, "1"}, {2, "0"}};
    d.settings = {{5, "0"}};
    MakeHistoryDatabase(db_, d);
  }

  LogConvertor convertor_{trace_};
};

TEST_F(HistoryImportTest, ParamsIsRecreatedFromTheDictionary) {
  sql::Connection c(db_);
  c.Exec("CREATE TABLE params (ID INTEGER, old REAL)");
  c.Exec("INSERT INTO params VALUES (1, 2)");
  ParamRecord r;
  r.id = 5;
  r.values = {20, 90};
  WriteFileBytes(dir_.File("h.parhist"), ParamBytes({r}));
  EXPECT_EQ(convertor_.ImportParhist(dir_.File("h.parhist"), c), 0);
  EXPECT_EQ(Columns(c, "params"),
            "ID DTime ID_Events KOD_KSU KOD_PUPCH ID_Defenses KODI_PUPCH KODI_KSU p2 p9 ");
  EXPECT_EQ(Scalar(c, "SELECT group_concat(ID) FROM params"), "5");
  EXPECT_EQ(Scalar(c, "SELECT p2 || ',' || p9 FROM params"), "20.0,90.0");
}

TEST_F(HistoryImportTest, SettingsIsRecreatedFromTheDictionary) {
  sql::Connection c(db_);
  c.Exec("CREATE TABLE settings (ID INTEGER)");
  c.Exec("INSERT INTO settings VALUES (1)");
  SettingRecord r;
  r.id = 8;
  r.set_num = 5;
  r.values = {3};
  WriteFileBytes(dir_.File("h.sethist"), SettingBytes({r}));
  EXPECT_EQ(convertor_.ImportSethist(dir_.File("h.sethist"), c), 0);
  EXPECT_EQ(Columns(c, "settings"),
            "ID User_interface User_right Id_settings_dic Value_old Value_new p5 ");
  EXPECT_EQ(Scalar(c, "SELECT group_concat(ID) FROM settings"), "8");
}

TEST_F(HistoryImportTest, MissingFilesLeaveEmptyTables) {
  sql::Connection c(db_);
  EXPECT_EQ(convertor_.ImportParhist(dir_.File("none.parhist"), c), -1);
  EXPECT_EQ(convertor_.ImportSethist(dir_.File("none.sethist"), c), -1);
  EXPECT_EQ(Scalar(c, "SELECT count(*) FROM params"), "0");
  EXPECT_EQ(Scalar(c, "SELECT count(*) FROM settings"), "0");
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

// A history that is missing, rejected or only partly decoded is noted with what the file
// holds, what was stored and why the rest was not; a whole one is not noted.
TEST_F(HistoryImportTest, DamagedHistoriesAreNoted) {
  // Records of 2 parameters: 32 bytes each.
  auto records = [](int count) {
    std::vector<ParamRecord> list;
    for (int i = 1; i <= count; ++i) {
      ParamRecord r;
      r.id = i;
      r.stamp = 1477398896u + static_cast<uint32_t>(i);
      r.values = {i, -i};
      list.push_back(r);
    }
    return list;
  };
  struct Case {
    const char* what;
    std::function<std::string()> bytes;   // none: no file
    int64_t records, extra, stored;
    std::string reason;
  };
  const Case cases[] = {
      {"missing", nullptr, 0, 0, 0, ""},
      {"whole", [&] { return ParamBytes(records(250)); }, -1, 0, 250, ""},
      {"one byte short",
       [&] {
         std::string b = ParamBytes(records(250));
         b.pop_back();
         return b;
       },
       249, 31, 0, "длина файла не кратна длине записи этого словаря (32 байта)"},
      {"a bad time stamp at record 230 of 250",
       [&] {
         auto list = records(250);
         list[229].stamp = 0xFFFFFFFFu;
         return ParamBytes(list);
       },
       250, 0, 200, "метка времени 4294967295 за пределами любой даты в записи 230"},
      {"a record number twice",
       [&] {
         auto list = records(250);
         list[150].id = 17;
         return ParamBytes(list);
       },
       250, 0, 100, "повторный номер записи 17 в записи 151"},
      {"a record number twice in one statement",
       [&] {
         auto list = records(250);
         list[240].id = 230;
         return ParamBytes(list);
       },
       250, 0, 200, "повторный номер записи 230 в записи 241"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogConvertor convertor(trace_);
    sql::Connection db(db_);
    const std::string path = dir_.File(std::string(c.what) + ".parhist");
    if (c.bytes) WriteFileBytes(path, c.bytes());
    const int32_t result = convertor.ImportParhist(path, db);
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM params"), std::to_string(c.stored));
    if (c.records < 0) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(convertor.G_damage.empty());
      continue;
    }
    EXPECT_EQ(result, -1);
    ASSERT_EQ(convertor.G_damage.size(), 1u);
    const HistoryDamage& d = convertor.G_damage[0];
    EXPECT_EQ(d.file, path);
    EXPECT_EQ(d.table, "params");
    EXPECT_EQ(d.missing, !c.bytes);
    EXPECT_EQ(d.records, c.records);
    EXPECT_EQ(d.extra_bytes, c.extra);
    EXPECT_EQ(d.stored, c.stored);
    EXPECT_EQ(d.reason, c.reason);
  }
}

TEST_F(HistoryImportTest, DamagedHistoryLines) {
  HistoryDamage d;
  d.file = "/tmp/ws/dump.parhist";
  d.records = 250;
  d.stored = 200;
  d.reason = "метка времени 4294967295 за пределами любой даты в записи 230";
  EXPECT_EQ(d.Line(), "История прочитана не полностью: dump.parhist: записей в файле 250, "
                      "сохранено 200; метка времени 4294967295 за пределами любой даты в записи 230");
  d.records = 249;
  d.extra_bytes = 31;
  d.stored = 0;
  d.reason = "длина файла не кратна длине записи этого словаря (32 байта)";
  EXPECT_EQ(d.Line(), "История прочитана не полностью: dump.parhist: записей в файле 249 и ещё 31 "
                      "байт, сохранено 0; длина файла не кратна длине записи этого словаря (32 байта)");
  HistoryDamage missing;
  missing.file = "/tmp/ws/dump.sethist";
  missing.missing = true;
  EXPECT_EQ(missing.Line(), "История прочитана не полностью: dump.sethist: файл отсутствует, сохранено 0");
  HistoryDamage empty;
  empty.file = "/tmp/ws/dump.sethist";
  empty.empty = true;
  EXPECT_EQ(empty.Line(), "История прочитана не полностью: dump.sethist: файл пуст, сохранено 0");
}

// A settings history of no bytes decodes without fault into an empty table, and is noted
// as a missing one is (so that the run ends at the building).
TEST_F(HistoryImportTest, EmptySettingsHistoryIsNotedAsMissing) {
  sql::Connection c(db_);
  c.Exec("CREATE TABLE settings (ID INTEGER)");
  c.Exec("INSERT INTO settings VALUES (1)");
  WriteFileBytes(dir_.File("h.sethist"), "");
  EXPECT_EQ(convertor_.ImportSethist(dir_.File("h.sethist"), c), 0);
  EXPECT_EQ(Columns(c, "settings"),
            "ID User_interface User_right Id_settings_dic Value_old Value_new p5 ");
  EXPECT_EQ(Scalar(c, "SELECT count(*) FROM settings"), "0");
  ASSERT_EQ(convertor_.G_damage.size(), 1u);
  const HistoryDamage& d = convertor_.G_damage[0];
  EXPECT_EQ(d.file, dir_.File("h.sethist"));
  EXPECT_EQ(d.table, "settings");
  EXPECT_FALSE(d.missing);
  EXPECT_TRUE(d.empty);
  EXPECT_EQ(d.stored, 0);
  EXPECT_TRUE(env_.traces.empty());
  EXPECT_TRUE(env_.console.empty());
}

// A settings history cut short keeps the full statements before the cut and says where
// the file ends.
TEST_F(HistoryImportTest, TruncatedSettingsHistoryIsNoted) {
  std::vector<SettingRecord> list;
  for (int i = 1; i <= 150; ++i) {
    SettingRecord r;
    r.id = i;
    r.set_num = 5;
    r.values = {i};
    list.push_back(r);
  }
  std::string bytes = SettingBytes(list);
  bytes.resize(bytes.size() - 3);   // 24-byte records: the last one has 21 bytes
  WriteFileBytes(dir_.File("h.sethist"), bytes);
  sql::Connection c(db_);
  EXPECT_EQ(convertor_.ImportSethist(dir_.File("h.sethist"), c), -1);
  ASSERT_EQ(convertor_.G_damage.size(), 1u);
  const HistoryDamage& d = convertor_.G_damage[0];
  EXPECT_EQ(d.table, "settings");
  EXPECT_EQ(d.records, 149);
  EXPECT_EQ(d.extra_bytes, 21);
  EXPECT_EQ(d.stored, 100);
  EXPECT_EQ(d.reason, "файл обрывается на записи 150: длина файла не кратна длине записи этого "
                      "словаря (24 байта)");
}

}  // namespace
}  // namespace histconv::testing
