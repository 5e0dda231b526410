// The export reads its rows on the writing thread or on a second thread; both readings must
// end every export the same way, byte for byte: the export XML (or what is left at the
// output path after a failure), its name, the report, the console, the exception passed on
// and the files left in the folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/error.h"
#include "support/file_bytes.h"
#include "support/history_builder.h"
#include "export/row_stream.h"
#include "export/xml_maker.h"
#include "support/test_env.h"

namespace histconv::testing {
namespace {

constexpr int kRows = 12000;

// The standard history with kRows rows of every kind of cell, many blocks long: params is
// a view over a table without column types, so that its cells keep whatever type they were
// given. Twenty more exported items make the rows wide. fault: an expression that replaces
// the cell of p3, to make rows fail.
void MakeWideHistory(const std::string& path, const std::string& fault = "p3") {
  HistoryBuilder h = MakeStandardHistory(path);
  for (int i = 0; i < 20; ++i) h.Ormelia("a" + std::to_string(i), 1, int64_t{3 + i % 2});
  h.Exec("CREATE TABLE raw (ID INTEGER PRIMARY KEY, DTime, p1, p2, p3, p4);");
  h.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kRows) +
      ")"
      " INSERT INTO raw SELECT i,"
      "  CASE WHEN i % 1000 = 0 THEN 'not a date'"
      "       WHEN i % 1500 = 0 THEN NULL"
      "       WHEN i = 4321 THEN 20161025"
      "       ELSE strftime('%Y.%m.%d %H:%M:%S', 1477396800 + i * 61, 'unixepoch') END,"
      "  160101001, i,"
      "  CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN i * 0.125 WHEN 2 THEN i"
      "             WHEN 3 THEN 'text <&>\"' || i WHEN 4 THEN x'41C3A943'"
      "             WHEN 5 THEN 1000000000000000 + i ELSE -i / 3.0 END,"
      "  CASE i % 5 WHEN 0 THEN 'Привет' WHEN 1 THEN '日本' || i WHEN 2 THEN 1e-7 * i"
      "             WHEN 3 THEN NULL ELSE 12345678901234567 END"
      " FROM n;");
  h.Exec("DROP TABLE params;");
  h.Exec("CREATE VIEW params AS SELECT ID, DTime, p1, p2, " + fault + " AS p3, p4 FROM raw;");
  h.Close();
}

struct Outcome {
  bool threw = false;
  std::string exception;   // the type of what was thrown
  int32_t errorCode = 0;
  std::string xmlName;     // the file name of G_xmlPath
  std::vector<std::string> console;
  std::map<std::string, std::string> files;   // every file of the folder and its bytes

  bool operator==(const Outcome&) const = default;
};

// Exports the database (copied into a folder of its own) with the given reading and writes
// the report after a successful export, as the pipeline does.
Outcome ExportWith(const std::string& db_bytes, RowReading reading, bool userOutput,
            std::optional<std::string> begin, std::optional<std::string> end,
            const std::string& output) {
  TempDir dir;
  TestEnv env;
  const std::string db = dir.File("a.his");
  WriteFileBytes(db, db_bytes);
  std::optional<std::string> out;
  if (userOutput) out = dir.File(output);
  Outcome o;
  try {
    XmlMaker maker(env, db, db, begin, end, out, ".his", 1, reading);
    maker.Run();
    o.errorCode = maker.G_errorCode;
    o.xmlName = maker.G_xmlPath.substr(maker.G_xmlPath.find_last_of(kPathSeparator) + 1);
    if (maker.G_errorCode == 0) {
      maker.MakeReport(db, maker.G_aryWithSettings, dir.File("report.txt"));
    }
  } catch (const std::exception& e) {
    o.threw = true;
    o.exception = typeid(e).name();
  }
  o.console = env.console;
  for (const std::string& name : env.ListFiles(dir.path())) o.files[name] = ReadFileBytes(dir.File(name));
  return o;
}

struct Case {
  const char* what;
  std::string fault;        // the p3 cell of the view
  bool userOutput;
  std::optional<std::string> begin, end;
  bool fails;
  std::string output = "out.xml";   // the user's output, in the database's folder
};

TEST(RowReadingTest, BothReadingsEndEveryExportAlike) {
  const Case cases[] = {
      {"every row, user output", "p3", true, std::nullopt, std::nullopt, false},
      {"every row, default name", "p3", false, std::nullopt, std::nullopt, false},
      {"a window", "p3", true, "2016.10.26 00:00:00", "2016.10.27 12:00:00", false},
      {"a window, default name", "p3", false, std::nullopt, "2016.10.27 12:00:00", false},
      {"a window without rows", "p3", false, "2030.01.01 00:00:00", std::nullopt, false},
      // SQLite fails in the middle of the rows, many blocks in.
      {"a failing row", "CASE WHEN ID = 7001 THEN abs(-9223372036854775807 - 1) ELSE p3 END",
       true, std::nullopt, std::nullopt, true},
      {"a failing row, default name",
       "CASE WHEN ID = 7001 THEN abs(-9223372036854775807 - 1) ELSE p3 END", false,
       std::nullopt, "2016.11.01 00:00:00", true},
      {"a failing first row", "CASE WHEN ID = 1 THEN abs(-9223372036854775807 - 1) ELSE p3 END",
       true, std::nullopt, std::nullopt, true},
      // The writer fails in the middle of the rows: a character no XML can hold.
      {"an unwritable cell", "CASE WHEN ID = 9000 THEN char(1) ELSE p3 END", true,
       std::nullopt, std::nullopt, true},
      {"an unwritable cell, default name", "CASE WHEN ID = 9000 THEN char(1) ELSE p3 END",
       false, std::nullopt, std::nullopt, true},
      // The output cannot be opened while the first rows are already being read.
      {"an output in a missing folder", "p3", true, std::nullopt, std::nullopt, true,
       std::string("missing") + kPathSeparator + "out.xml"},
  };
  TempDir source;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = source.File(std::string(c.what) + ".his");
    MakeWideHistory(db, c.fault);
    const std::string bytes = ReadFileBytes(db);
    const Outcome sequential = ExportWith(bytes, RowReading::kSequential, c.userOutput, c.begin, c.end, c.output);
    const Outcome aside = ExportWith(bytes, RowReading::kAside, c.userOutput, c.begin, c.end, c.output);
    EXPECT_EQ(sequential.threw, c.fails);
    EXPECT_TRUE(aside == sequential)
        << "sequential: threw " << sequential.threw << " " << sequential.exception << ", "
        << sequential.files.size() << " files, " << sequential.xmlName
        << "\naside: threw " << aside.threw << " " << aside.exception << ", "
        << aside.files.size() << " files, " << aside.xmlName;
    if (!c.fails) {
      // The rows really were many blocks of every kind of cell.
      ASSERT_TRUE(sequential.files.count(sequential.xmlName));
      const std::string& doc = sequential.files.at(sequential.xmlName);
      EXPECT_NE(doc.find("&lt;&amp;&gt;&quot;"), std::string::npos);
      if (!c.begin && !c.end) {
        EXPECT_NE(doc.find("01.01.0001 00:00:00"), std::string::npos);
        EXPECT_NE(doc.find("1E+15"), std::string::npos);
      }
    }
  }
}

// A block row reads like the statement row it was copied from, whatever the cell's type.
TEST(RowReadingTest, BlockRowsReadLikeTheStatement) {
  sql::Connection db(":memory:");
  // Two runs of one query: one copied into the block, one read directly.
  const std::string query =
      "SELECT '2016.10.25 12:00:00', 1, 2.5, 'text', x'00FF', NULL UNION ALL "
      "SELECT 20161025, -7, -0.0, '', x'', 1e300 UNION ALL "
      "SELECT NULL, 9223372036854775807, 1e-300, 'Привет', NULL, 'x'";
  sql::Statement copied = db.Prepare(query);
  sql::Statement st = db.Prepare(query);
  RowBlock block(copied.ColumnCount());
  while (copied.Step()) block.Append(copied);
  std::vector<std::vector<std::string>> expected;
  // The export's order of reading: the type first, then the value (the time always as text).
  auto describe = [](const auto& row, int c) {
    std::string d = std::to_string(row.ColumnType(c)) + ":";
    if (c == 0) return d + std::string(row.ColumnTextView(c));
    switch (row.ColumnType(c)) {
      case SQLITE_INTEGER: return d + std::to_string(row.ColumnInt64(c));
      case SQLITE_FLOAT: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%a", row.ColumnDouble(c));
        return d + buf;
      }
      case SQLITE_NULL: return d;
      default: return d + std::string(row.ColumnTextView(c));
    }
  };
  while (st.Step()) {
    std::vector<std::string> cells;
    for (int c = 0; c < st.ColumnCount(); ++c) cells.push_back(describe(st, c));
    expected.push_back(cells);
  }
  ASSERT_EQ(block.size(), expected.size());
  for (size_t r = 0; r < block.size(); ++r) {
    for (int c = 0; c < st.ColumnCount(); ++c) {
      EXPECT_EQ(describe(block[r], c), expected[r][static_cast<size_t>(c)]) << r << "," << c;
    }
  }
  block.Clear();
  EXPECT_EQ(block.size(), 0u);
}

}  // namespace
}  // namespace histconv::testing
