// The connections of the export: a read-only export never writes its database.
#include "export/history_opener.h"

#include <gtest/gtest.h>

#include "support/db_rows.h"
#include "support/file_bytes.h"
#include "support/history_builder.h"
#include "support/test_env.h"

namespace histconv::testing {
namespace {

TEST(HistoryOpenerTest, ReadOnlyConnectionsRefuseWrites) {
  TempDir dir;
  TestEnv env;
  const std::string db = dir.File("a.his");
  MakeStandardHistory(db).Close();
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly);
    HistoryOpener opener(env, readOnly);
    sql::Connection c = opener.Open(db);
    if (readOnly) {
      EXPECT_THROW(c.Exec("DELETE FROM ormelia;"), sql::SqlError);
    } else {
      EXPECT_NO_THROW(c.Exec("UPDATE ormelia SET Name = Name;"));
    }
    EXPECT_FALSE(opener.Immutable(db));
  }
  EXPECT_EQ(TableRows(db, "ormelia").size(), 7u);
  HistoryOpener opener(env, true);
  EXPECT_THROW(opener.Open(dir.File("none.his")), sql::SqlError);
  EXPECT_FALSE(PathExists(dir.File("none.his")));
}

}  // namespace
}  // namespace histconv::testing
