// Bad input: what the export gets, and what it does with it. Each case ends with the
// failure line and code of the snapshot or name list, or with an exception passed on to
// the pipeline; the source database is never changed, and the output location is untouched
// whenever the export fails: an earlier export there stays byte for byte, and no file
// appears where there was none.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>

#include "support/export_test.h"
#include "support/file_bytes.h"
#include "support/history_builder.h"
#include "export/xml_maker.h"
#include "platform/env.h"
#include "support/read_only.h"
#include "support/test_env.h"
#include "text/number_text.h"

namespace histconv::testing {
namespace {

enum class Ends { kLineMinus7, kLineMinus8, kThrows };
enum class Output { kAbsent, kUntouched };

// One kind of bad input. The setup gets the paths by reference, so it can point the run at another
// source or output, or reset the output to ask for the default name. An empty setup leaves the
// standard history as it is.
struct Case {
  const char* what;
  // Prepares the folder; may change the database and the paths.
  std::function<void(const std::string& dir, std::string& db, std::optional<std::string>& out)>
      setup;
  Ends ends;
  Output output;
  // Handed to the maker as the kind of source; the file itself keeps the name a.his. It decides
  // which failure line and code are expected.
  const char* ext = ".his";
  bool read_only_output = false;
};

// Applies the SQL to a standard history and closes it, so the bytes recorded before the export are
// final.
void Change(const std::string& db, const std::string& sql) {
  MakeStandardHistory(db).Exec(sql).Close();
}

TEST(BadInputTest, WhatItGets) {
  const Case cases[] = {
      {"missing .his",
       [](const std::string& dir, std::string& db, auto&) { db = dir + "/none.his"; },
       Ends::kLineMinus7, Output::kAbsent},
      {"unreadable .his (a folder)",
       [](const std::string& dir, std::string& db, auto&) {
         db = dir + "/folder.his";
         Env::Default().MakeDirs(db);
       },
       Ends::kLineMinus7, Output::kAbsent},
      {"a file that is not SQLite",
       [](const std::string&, std::string& db, auto&) {
         WriteFileBytes(db, "PK\x03\x04 this is an archive, not a database\r\n");
       },
       Ends::kLineMinus7, Output::kAbsent},
      {"an empty file",
       [](const std::string&, std::string& db, auto&) { WriteFileBytes(db, ""); },
       Ends::kLineMinus8, Output::kAbsent, ".htr"},
      {"no ormelia",
       [](const std::string&, std::string& db, auto&) { Change(db, "DROP TABLE ormelia;"); },
       Ends::kLineMinus7, Output::kAbsent},
      {"no settings (archive)",
       [](const std::string&, std::string& db, auto&) { Change(db, "DROP TABLE settings;"); },
       Ends::kLineMinus8, Output::kAbsent, ".htr"},
      {"no params",
       [](const std::string&, std::string& db, auto&) { Change(db, "DROP TABLE params;"); },
       Ends::kThrows, Output::kUntouched},
      {"no params_dictionary",
       [](const std::string&, std::string& db, auto&) {
         Change(db, "DROP TABLE params_dictionary;");
       },
       Ends::kThrows, Output::kUntouched},
      {"a snapshot column missing",
       [](const std::string&, std::string& db, auto&) {
         Change(db, "UPDATE ormelia SET id_dictionary = 99 WHERE Name = 'cluster';");
       },
       Ends::kLineMinus7, Output::kAbsent},
      {"a settings id_dictionary that is not an integer",
       [](const std::string&, std::string& db, auto&) {
         Change(db, "UPDATE ormelia SET id_dictionary = '1; DROP TABLE params' WHERE dic = 0;");
       },
       Ends::kLineMinus7, Output::kAbsent},
      {"a parameter id_dictionary that is not an integer",
       [](const std::string&, std::string& db, auto&) {
         Change(db, "UPDATE ormelia SET id_dictionary = 2.5 WHERE Name = 'temp';");
       },
       Ends::kThrows, Output::kUntouched},
      {"a parameter column missing",
       [](const std::string&, std::string& db, auto&) {
         Change(db, "UPDATE ormelia SET id_dictionary = 99 WHERE Name = 'temp';");
       },
       Ends::kThrows, Output::kUntouched},
      {"no parameter items",
       [](const std::string&, std::string& db, auto&) {
         Change(db, "DELETE FROM ormelia WHERE dic = 1;");
       },
       Ends::kThrows, Output::kUntouched},
      {"a version that is no number",
       [](const std::string&, std::string& db, auto&) {
         Change(db, "UPDATE params SET p1 = 'v1.2' WHERE ID = 3;");
       },
       Ends::kThrows, Output::kUntouched},
      {"fewer than four snapshot entries for the default name",
       [](const std::string&, std::string& db, auto& out) {
         Change(db, "DELETE FROM ormelia WHERE Name IN ('field', 'e4');");
         out = std::nullopt;
       },
       Ends::kThrows, Output::kAbsent},
      {"an output folder that does not exist",
       [](const std::string& dir, std::string&, auto& out) { out = dir + "/nodir/out.xml"; },
       Ends::kThrows, Output::kAbsent},
      {"an output folder (ending with a separator) that does not exist",
       [](const std::string& dir, std::string&, auto& out) { out = dir + "/nodir/"; },
       Ends::kThrows, Output::kAbsent},
      {"an output path that is a folder",
       [](const std::string& dir, std::string&, auto& out) {
         out = dir + "/outdir";
         Env::Default().MakeDirs(*out);
       },
       Ends::kThrows, Output::kAbsent},
      {"the source itself as output",
       [](const std::string&, std::string& db, auto& out) { out = db; },
       Ends::kThrows, Output::kAbsent},
      {"a read-only output file", nullptr, Ends::kThrows, Output::kUntouched, ".his", true},
      {"more names than columns (fails at the first row)",
       [](const std::string&, std::string& db, auto&) {
         MakeStandardHistory(db).Ormelia("extra", 2, int64_t{1}).Close();
       },
       Ends::kThrows, Output::kUntouched},
      {"an attribute name with a blank",
       [](const std::string&, std::string& db, auto&) {
         Change(db, "UPDATE ormelia SET Name = 'i Pump' WHERE Name = 'iPump';");
       },
       Ends::kThrows, Output::kUntouched},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TestEnv env;
    std::string db = dir.File("a.his");
    std::optional<std::string> out = dir.File("out.xml");
    MakeStandardHistory(db).Close();
    if (c.setup) c.setup(dir.path(), db, out);
    if (c.output == Output::kUntouched) WriteFileBytes(*out, "previous export");
    std::optional<ReadOnly> read_only;
    if (c.read_only_output) {
      read_only.emplace(*out);
      if (!read_only->effective()) {
        // Root on a file system without the immutable flag, or wine run by root.
        std::printf("note: skipped \"%s\": writes to a read-only file are not refused here\n", c.what);
        continue;
      }
    }
    const bool db_existed = PathExists(db);
    const std::string db_before = ReadFileBytes(db);

    std::unique_ptr<XmlMaker> maker;
    bool threw = false;
    try {
      maker = std::make_unique<XmlMaker>(env, db, db, std::nullopt, std::nullopt, out, c.ext, 1);
      maker->Run();
    } catch (const Error&) {
      threw = true;
    }

    switch (c.ends) {
      case Ends::kLineMinus7:
      case Ends::kLineMinus8: {
        const bool archive = c.ends == Ends::kLineMinus8;
        ASSERT_FALSE(threw);
        EXPECT_EQ(maker->G_errorCode, archive ? -8 : -7);
        EXPECT_EQ(env.console, std::vector<std::string>{
                                   std::string("\nОперация не выполнена: несовместимая версия ") +
                                   (archive ? "htr" : "his") + "-файла \n"});
        break;
      }
      case Ends::kThrows:
        EXPECT_TRUE(threw);
        EXPECT_TRUE(env.console.empty());
        break;
    }
    EXPECT_EQ(PathExists(db), db_existed);
    EXPECT_EQ(ReadFileBytes(db), db_before);
    if (out) {
      switch (c.output) {
        case Output::kAbsent:
          if (*out != db) {
            EXPECT_FALSE(env.FileExists(*out));
          }
          break;
        case Output::kUntouched: EXPECT_EQ(ReadFileBytes(*out), "previous export"); break;
      }
    }
    // Nothing else appears in the folder: no temporary file, no default-named file.
    for (const std::string& name : env.ListFiles(dir.path())) {
      EXPECT_TRUE(name == "a.his" || dir.File(name) == db || (out && dir.File(name) == *out))
          << name;
    }
  }
}

// An item whose column the database lacks fails alike whatever its id: no text of a column
// name may ever reach the export as a value (SQLite reads a double-quoted name that no
// column bears as a text). A parameter or the controller version fails the export with the
// column named; a setting fails the snapshot with its line. Read-only (the viewer's export)
// as read-write.
TEST(BadInputTest, AColumnMissingForAnyIdFailsAlike) {
  enum class Item { kParameter, kSetting, kVersion };
  const int64_t ids[] = {99, 999, 0, -5, -1, std::numeric_limits<int64_t>::max(),
                         std::numeric_limits<int64_t>::min()};
  for (const int64_t id : ids) {
    for (const Item item : {Item::kParameter, Item::kSetting, Item::kVersion}) {
      for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(IntText(id) + " " + std::to_string(static_cast<int>(item)) +
                     (readOnly ? " read-only" : ""));
        TempDir dir;
        TestEnv env;
        const std::string db = dir.File("a.his");
        const std::string out = dir.File("out.xml");
        const std::string change =
            item == Item::kParameter ? "UPDATE ormelia SET id_dictionary = ? WHERE Name = 'temp';"
            : item == Item::kSetting ? "UPDATE ormelia SET id_dictionary = ? WHERE Name = 'cluster';"
                                     : "UPDATE params_dictionary SET ID = ? WHERE Name = 'Version';";
        {
          HistoryBuilder h = MakeStandardHistory(db);
          sql::Statement update = h.db().Prepare(change);
          update.BindInt64(1, id);
          update.Run();
        }
        XmlMaker maker(env, db, db, std::nullopt, std::nullopt, out, ".his", 1,
                       RowReading::kSequential, readOnly);
        const std::string missing = "в базе данных нет столбца p" + IntText(id);
        if (item == Item::kSetting) {
          EXPECT_EQ(maker.Run(), -7);
          ASSERT_EQ(env.error_lines.size(), 1u);
          EXPECT_EQ(env.error_lines[0], "Причина: " + db + ": " + missing);
        } else {
          try {
            maker.Run();
            ADD_FAILURE() << "exported";
          } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), missing);
          }
        }
        EXPECT_FALSE(env.FileExists(out));
      }
    }
  }
}

// A failure while rows are written leaves the default-named output as it was: an earlier
// export of that name stays byte for byte, and none appears where there was none.
TEST(BadInputTest, DefaultNamedOutputOfAFailedExportStaysAsItWas) {
  TempDir dir;
  TestEnv env;
  const std::string db = dir.File("a.his");
  const std::string earlier = dir.File("2016.10.25_12-01-00_ЗАРЕЛ_7-12-345.xml");
  MakeStandardHistory(db).Ormelia("extra", 2, int64_t{1}).Close();
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before);
    if (before) WriteFileBytes(earlier, "earlier export");
    EXPECT_THROW(
        XmlMaker(env, db, db, std::nullopt, "2016.10.25 12:01:00", std::nullopt, ".his", 1).Run(),
        Error);
    EXPECT_EQ(env.FileExists(earlier), before);
    if (before) {
      EXPECT_EQ(ReadFileBytes(earlier), "earlier export");
    }
    EXPECT_EQ(env.ListFiles(dir.path()).size(), before ? 2u : 1u);
  }
}

// A read-only output folder with the default name: nothing can be created there. (Wine
// keeps no access lists, which keep a folder unwritable on Windows.)
TEST(BadInputTest, ReadOnlyOutputFolder_NotUnderWine) {
  if (UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  TempDir dir;
  TestEnv env;
  const std::string db = dir.File("a.his");
  MakeStandardHistory(db).Close();
  const std::string folder = dir.File("ro");
  env.MakeDirs(folder);
  // The folder is created first and then locked. If the lock has no effect, as for a user whom
  // permissions do not bind, the test proves nothing and is skipped.
  ReadOnly read_only(folder);
  if (!read_only.effective()) GTEST_SKIP() << "this file system keeps no folder from the tests";
  // The trailing separator marks the path as a folder, in which the export picks the default name.
  EXPECT_THROW(XmlMaker(env, db, db, std::nullopt, std::nullopt, folder + "/", ".his", 1).Run(),
               Error);
  EXPECT_TRUE(env.ListFiles(folder).empty());
}

}  // namespace
}  // namespace histconv::testing
