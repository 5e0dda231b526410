/*
 * Runs the history generator and reads its output back by separate means. Generate writes an XML
 * file, two files of fixed-size binary records and an archive of all three, and returns their
 * paths with the well, cluster and field numbers it used. The tests decode the records byte by
 * byte, open the archive with libarchive and walk the XML with libxml2; one also passes the files
 * to Decryptor and queries the resulting database. Each test, and each pass over a format or
 * encoding, works in its own TempDir.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <libxml/xmlreader.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/decryptor.h"
#include "common/error.h"
#include "db/sqlite.h"
#include "histgen/generate.h"
#include "histgen/options.h"
#include "support/file_bytes.h"
#include "support/test_env.h"
#include "text/date_text.h"
#include "text/path_text.h"
#include "trace/tracelog.h"

namespace histconv::histgen {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> ReadAll(const std::string& path) {
  const std::string bytes = testing::ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Builds the value from little-endian bytes, so neither the host's byte order nor alignment
// matters: 2C 01 00 00 gives 300. The bytes are widened to uint32_t first because a top byte of
// 128 or more shifted by 24 would not fit an int.
int32_t Get32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Entries of an archive held in memory: name -> content.
std::map<std::string, std::string> Unpack(const std::vector<unsigned char>& data) {
  std::map<std::string, std::string> files;
  archive* a = archive_read_new();
  archive_read_support_format_all(a);
  archive_read_support_filter_all(a);
  EXPECT_EQ(archive_read_open_memory(a, data.data(), data.size()), ARCHIVE_OK);
  archive_entry* entry;
  // The loop ends on a damaged header just as at the end of the archive, so callers also check the
  // number of entries.
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    std::string content;
    char buffer[65536];
    la_ssize_t got;
    while ((got = archive_read_data(a, buffer, sizeof buffer)) > 0) content.append(buffer, got);
    // Zero means the entry ended and a negative count an error, so a damaged entry fails here
    // instead of passing as a short one.
    EXPECT_EQ(got, 0) << archive_error_string(a);
    files[archive_entry_pathname(entry)] = content;
  }
  archive_read_free(a);
  return files;
}

// What one pass over the XML collects. Rows are counted under the section that encloses them.
struct XmlSummary {
  std::map<std::string, int> items;                  // section -> number of item rows
  std::vector<std::pair<int, int>> ormelia;          // (dic, id_dictionary) in document order
  std::vector<std::string> ormelia_names;
  std::map<std::string, std::string> first_titles;   // section -> Title of its first item
  std::string degree_switch;
  bool well_formed = false;
};

XmlSummary ReadXml(const std::string& path) {
  static const std::set<std::string> kSections = {
      "settings_dictionary", "transcript_list", "transcript", "events_dictionary",
      "defenses_dictionary", "params_dictionary", "status_dictionary", "constants",
      "params_required", "params_service", "settings_required", "settings_service",
      "bookmarks_list", "bookmarks", "grid_settings", "grid_params", "chart_list", "chart",
      "ormelia"};
  XmlSummary s;
  xmlTextReaderPtr r = xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET);
  std::string section;
  int rc;
  // Returns an attribute of the current node, or an empty text when it is missing. libxml2 hands
  // out a copy that the caller must free.
  auto attr = [&](const char* name) {
    xmlChar* v = xmlTextReaderGetAttribute(r, BAD_CAST name);
    std::string text = v != nullptr ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return text;
  };
  while ((rc = xmlTextReaderRead(r)) == 1) {
    std::string name = reinterpret_cast<const char*>(xmlTextReaderConstName(r));
    int type = xmlTextReaderNodeType(r);
    if (type == XML_READER_TYPE_ELEMENT && kSections.count(name)) {
      section = name;
      // Creates the entry with a count of zero, so a section without items still shows up and can
      // be noticed.
      s.items[name];
    } else if (type == XML_READER_TYPE_END_ELEMENT && name == section) {
      section.clear();
    } else if (type == XML_READER_TYPE_ELEMENT && name == "item" && !section.empty()) {
      // The count goes up first, so 1 marks the section's first item.
      if (++s.items[section] == 1) s.first_titles[section] = attr("Title");
      if (section == "ormelia") {
        // std::stoi throws on an empty text, so a row lacking either number fails the test.
        s.ormelia.emplace_back(std::stoi(attr("dic")), std::stoi(attr("id_dictionary")));
        s.ormelia_names.push_back(attr("Name"));
      }
      if (section == "constants" && attr("constants") == "consider_the_degree") {
        s.degree_switch = attr("Val");
      }
    }
  }
  // The reader returns 0 at the proper end of the document and -1 on a parse error, which ends the
  // loop as well.
  s.well_formed = rc == 0;
  xmlFreeTextReader(r);
  return s;
}

TEST(Histgen, RecordsHaveExactSizesAndFields) {
  testing::TempDir dir;
  Options o;
  o.records = 250;
  o.params = 7;
  o.settings = 9;
  o.setrecords = 13;
  // Two minutes before the end of 28 February in a leap year, so the third record must fall on 29
  // February at 00:00.
  o.start = "2020.02.28 23:58:00";
  Output out = Generate(o, dir.path(), "H");

  const auto par = ReadAll(out.parhist);
  // Six 4-byte fields come before the seven parameters, which makes 52 bytes a record and puts the
  // first parameter at offset 24.
  const size_t par_size = 4 * (7 + 6);
  ASSERT_EQ(par.size(), 250 * par_size);
  const int64_t start = ToUnixSeconds(*ParseDateTime(o.start));
  for (size_t i = 0; i < 250; ++i) {
    const unsigned char* r = par.data() + i * par_size;
    ASSERT_EQ(Get32(r), static_cast<int32_t>(i + 1));
    ASSERT_EQ(Get32(r + 4), start + 60 * static_cast<int64_t>(i));
    ASSERT_EQ(Get32(r + 24), 150401100) << "Version, the first parameter, stays constant";
  }

  const auto set = ReadAll(out.sethist);
  // Five 4-byte fields, then a snapshot of all nine settings: 56 bytes a record. Setting n lies at
  // 20 + 4 * (n - 1), so settings 3 and 4 are at 28 and 32.
  const size_t set_size = 20 + 4 * 9;
  ASSERT_EQ(set.size(), 13 * set_size);
  for (size_t i = 0; i < 13; ++i) {
    const unsigned char* r = set.data() + i * set_size;
    EXPECT_EQ(Get32(r), static_cast<int32_t>(i + 1));
    // The number of the setting that this record changes, counted from 1.
    const int32_t set_num = Get32(r + 8);
    EXPECT_GE(set_num, 1);
    EXPECT_LE(set_num, 9);
    // The changed setting's new value is the one the record carries for it.
    EXPECT_EQ(Get32(r + 16), Get32(r + 20 + 4 * (set_num - 1)));
    // Settings 1, 3 and 4 are the well, cluster and field numbers.
    EXPECT_EQ(Get32(r + 20), out.well);
    EXPECT_EQ(Get32(r + 28), out.cluster);
    EXPECT_EQ(Get32(r + 32), out.field);
  }
}

TEST(Histgen, ArchiveUnpacksIntoTheThreeFilesInBothFormats) {
  for (ArchiveFormat format : {ArchiveFormat::k7z, ArchiveFormat::kZip}) {
    SCOPED_TRACE(format == ArchiveFormat::k7z ? "7z" : "zip");
    testing::TempDir dir;
    Options o;
    o.records = 300;
    o.format = format;
    Output out = Generate(o, dir.path(), "ABC");
    EXPECT_FALSE(fs::exists(dir.File("ABC"))) << "the inner archive is not left behind";

    // The archive is nested: the outer one holds a single entry with the base name and no
    // extension, and that entry is itself an archive with the three files.
    auto outer = Unpack(ReadAll(out.htr));
    ASSERT_EQ(outer.size(), 1u);
    ASSERT_EQ(outer.begin()->first, "ABC");
    const std::string& inner_bytes = outer.begin()->second;
    auto inner = Unpack(std::vector<unsigned char>(inner_bytes.begin(), inner_bytes.end()));
    ASSERT_EQ(inner.size(), 3u);
    for (const auto& [name, path] : {std::pair{"ABC.xml", out.xml},
                                     std::pair{"ABC.parhist", out.parhist},
                                     std::pair{"ABC.sethist", out.sethist}}) {
      ASSERT_TRUE(inner.count(name)) << name;
      auto disk = ReadAll(path);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
      EXPECT_TRUE(inner[name] == std::string(disk.begin(), disk.end())) << name;
    }
  }
}

TEST(Histgen, XmlHoldsTheNineteenSectionsInEitherEncoding) {
  for (const char* encoding : {"UTF-8", "windows-1251"}) {
    SCOPED_TRACE(encoding);
    testing::TempDir dir;
    Options o;
    o.records = 10;
    o.params = 25;
    o.settings = 8;
    o.exported = 6;
    o.encoding = encoding;
    // Tied to the encoding so that the two passes also cover both values of the degree switch.
    o.degree = std::string(encoding) == "UTF-8";
    Output out = Generate(o, dir.path(), "X");
    XmlSummary s = ReadXml(out.xml);
    ASSERT_TRUE(s.well_formed);
    // ReadXml counts only names from its own list of nineteen, so this shows that none is missing,
    // not that there are no others.
    EXPECT_EQ(s.items.size(), 19u);
    for (const auto& [section, count] : s.items) EXPECT_GT(count, 0) << section;
    EXPECT_EQ(s.items["params_dictionary"], 25);
    EXPECT_EQ(s.items["settings_dictionary"], 8);
    EXPECT_EQ(s.items["params_service"], 4);
    EXPECT_EQ(s.degree_switch, o.degree ? "1" : "0");
    // Titles come back as the same text whatever the file's encoding.
    EXPECT_EQ(s.first_titles["settings_dictionary"], "Номер скважины");
    EXPECT_EQ(s.first_titles["params_dictionary"], "Версия ПО контроллера");

    // The export list: five settings (well, second, cluster, field, fifth), then the
    // exported parameters led by iPump.
    ASSERT_EQ(s.ormelia.size(), 5u + 6u);
    // Pairs of dic and id_dictionary: dic 0 marks a setting, dic 1 a parameter.
    const std::vector<std::pair<int, int>> settings_rows = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
    EXPECT_EQ(std::vector(s.ormelia.begin(), s.ormelia.begin() + 5), settings_rows);
    for (size_t k = 5; k < s.ormelia.size(); ++k) {
      EXPECT_EQ(s.ormelia[k].first, 1);
      // Parameter 1 is Version, so exported numbers run from 2 to the 25 parameters asked for.
      EXPECT_GE(s.ormelia[k].second, 2) << "Version is not exported";
      EXPECT_LE(s.ormelia[k].second, 25);
    }
    EXPECT_EQ(s.ormelia_names[5], "iPump");
  }
}

// The builder reads the generated files as they are meant: every record becomes a row, and the
// last settings row carries the well, cluster and field numbers that the export lists first.
TEST(Histgen, BuilderDecodesTheGeneratedHistory) {
  testing::TempDir dir;
  Options o;
  o.records = 321;
  o.params = 12;
  o.settings = 7;
  o.setrecords = 5;
  Output out = Generate(o, dir.path(), "H");
  testing::TestEnv env;
  Velkor::Tracelog trace(env);
  // Only the XML path is passed; the rows checked below come from the record files that Generate
  // put beside it.
  ASSERT_EQ(Decryptor(trace).Decrypt(out.xml), 0);
  EXPECT_TRUE(env.boxes.empty()) << "no error entry";
  // The database takes the XML file's name with the extension .his.
  sql::Connection c(ChangeExtension(out.xml, ".his"));
  // Runs a query and returns the first cell of its first row as text.
  auto one = [&](const std::string& query) {
    auto st = c.Prepare(query);
    EXPECT_TRUE(st.Step()) << query;
    return st.CellText(0);
  };
  EXPECT_EQ(one("SELECT count(*) FROM params"), "321");
  EXPECT_EQ(one("SELECT count(*) FROM settings"), "5");
  // 321 records one minute apart span 320 minutes, so a history starting at midnight ends at
  // 05:20.
  EXPECT_EQ(one("SELECT max(DTime) FROM params"), "2016.10.25 05:20:00");
  EXPECT_EQ(one("SELECT p1 FROM params WHERE ID = 321"), "150401100");
  auto st = c.Prepare(
      "SELECT p1, p3, p4 FROM settings WHERE ID = (SELECT max(ID) FROM settings)");
  // The statement must stand on a row before its columns are read, hence ASSERT.
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.ColumnInt64(0), out.well);
  EXPECT_EQ(st.ColumnInt64(1), out.cluster);
  EXPECT_EQ(st.ColumnInt64(2), out.field);
}

TEST(Histgen, SameSeedGivesTheSameArchive) {
  testing::TempDir dir;
  Options o;
  o.records = 400;
  // The base name stays H because it is stored inside the archive. The folders differ, so equal
  // bytes also show that the folder has no effect on the content.
  auto a = ReadAll(Generate(o, dir.File("a"), "H").htr);
  auto b = ReadAll(Generate(o, dir.File("b"), "H").htr);
  o.seed = 2;
  auto c = ReadAll(Generate(o, dir.File("c"), "H").htr);
  EXPECT_TRUE(a == b);
  // Without this check, a generator that ignored the seed would pass.
  EXPECT_FALSE(a == c);
}

TEST(Histgen, RejectsBadOptions) {
  testing::TempDir dir;
  // Applies one change to otherwise default options, so the error can be put down to that change.
  // The parameter is auto because every lambda has a type of its own.
  auto fails = [&](auto change) {
    Options o;
    o.records = 5;
    change(o);
    EXPECT_THROW(Generate(o, dir.path(), "B"), Error);
  };
  fails([](Options& o) { o.params = 1; });
  // One fewer than the five settings that the export list names.
  fails([](Options& o) { o.settings = 4; });
  // Version is not exported, so at most params - 1 parameters can be.
  fails([](Options& o) { o.exported = o.params; });
  fails([](Options& o) { o.exported = 0; });
  // The start itself still fits, at 2147483640 seconds; the second of the five records, 60 seconds
  // later, passes the int32 limit of 2147483647.
  fails([](Options& o) { o.start = "2038.01.19 03:14:00"; });   // time stamps past int32
  fails([](Options& o) { o.encoding = "koi8-r"; });
}

}  // namespace
}  // namespace histconv::histgen
