/*
 * Feeds dictionary XML to LogConvertor and reads the resulting SQLite database back as text.
 * Documents start from one full set of sections, are edited by small helpers and wrapped into an
 * export; the fixture writes them to disk and imports them, and the query helpers flatten tables
 * into strings to compare. An import answers 0 when it succeeds and -1 when it fails at the
 * document or the old database, while a missing XML file throws. The fixture's paths are reused
 * within a test, so each looped case also relies on the import replacing the database left by the
 * one before.
 */
#include "convert/log_convertor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <utility>

#include "common/error.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using ::histconv::testing::TempDir;
using ::histconv::testing::TestEnv;

using Section = std::pair<std::string, std::string>;  // name, inner XML

// A dictionary export with every imported section, in import order.
std::vector<Section> AllSections() {
  // The order is used as data: the counts are listed in it, and the failure test takes what stands
  // before the failing section as imported and what stands after it as empty. Every section needs
  // at least one item, or an imported table could not be told from an untouched one. The IDs 5, 2
  // and 7, 3 run downwards on purpose of the checks, so that key order and document order give
  // different results.
  return {
      {"settings_dictionary",
       R"(<item ID="1" Name="s_well" Title="Номер скважины" Units="" Range_min="0" Range_max="9999" Def="0" Degree="0" Transcript="0"/>
          <item ID="3" Name="s_field" Title="Цех" Degree="1"/>)"},
      {"transcript_list", R"(<item ID="1" Title="Вкл/Выкл"/>)"},
      {"transcript", R"(<item ID="1" id_transcript_list="1" Value="0" Title="Выкл"/>)"},
      {"events_dictionary", R"(<item ID="1" Name="ev_start" Title="Пуск"/>)"},
      {"defenses_dictionary", R"(<item ID="1" Name="def_u" Title="Защита по U"/>)"},
      {"params_dictionary",
       R"(<item ID="5" Name="p_I" Title="Ток" Units="А" Degree="1"/>
          <item ID="2" Name="Version" Title="Версия" Units="" Degree="0"/>)"},
      {"status_dictionary", R"(<item ID="1" status_type="0" Id_bit="3" Title="Стоп"/>)"},
      {"constants", R"(<item ID="1" constants="consider_the_degree" Val="1"/>)"},
      {"params_required", R"(<item ID="1" Title="Ток" Nicname="I" id_dictionary="5"/>)"},
      {"params_service",
       R"(<item ID="1" Nicname="n1" Title="Служебный 1"/><item ID="2" Nicname="n2" Title="Служебный 2"/>)"},
      {"settings_required", R"(<item ID="1" Title="Скважина" Nicname="W" id_dictionary="1"/>)"},
      {"settings_service", R"(<item ID="1" Nicname="ss" Title="Служебная"/>)"},
      {"bookmarks_list", R"(<item ID="1" Name="bm" Title="Закладка"/>)"},
      {"bookmarks", R"(<item ID="1" id_bm_group="1" dic="1" id_dictionary="5"/>)"},
      {"grid_settings", R"(<item ID="1" id_dictionary="1"/>)"},
      {"grid_params", R"(<item ID="1" id_dictionary="5"/><item ID="2" id_dictionary="2"/>)"},
      {"chart_list", R"(<item ID="1" Name="ch" Title="График"/>)"},
      {"chart", R"(<item ID="1" id_chart_list="1" dic="1" id_dictionary="5"/>)"},
      {"ormelia",
       R"(<item ID="7" Name="Well" dic="0" id_dictionary="1"/>
          <item ID="3" Name="Current" dic="1" id_dictionary="5"/>)"},
  };
}

// The inner XML goes in unescaped, which lets a case plant malformed markup or entity references.
// The extra text lands after the last section but still inside the root element.
std::string Document(const std::vector<Section>& sections, const std::string& extra = "") {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export>\n";
  for (const auto& [name, inner] : sections) {
    xml += "  <" + name + ">\n    " + inner + "\n  </" + name + ">\n";
  }
  return xml + extra + "</export>\n";
}

// Works on its own copy, so the caller's list is unchanged. A name that matches no section changes
// nothing and gives no error, so a misspelt name would leave the full document under test.
std::vector<Section> With(std::vector<Section> sections, const std::string& name,
                          const std::string& inner) {
  for (auto& section : sections) {
    if (section.first == name) section.second = inner;
  }
  return sections;
}

// Drops the whole element, unlike an empty inner text, which would leave a section without items.
std::vector<Section> Without(std::vector<Section> sections, const std::string& name) {
  std::erase_if(sections, [&](const Section& s) { return s.first == name; });
  return sections;
}

// Every row of the query, cells joined by "|" and rows by ";".
std::string Query(sql::Connection& c, const std::string& text) {
  // A NULL cell and an empty text both come out as nothing between the bars, so queries that must
  // tell them apart ask for typeof as well. No rows at all and one row with a single NULL cell
  // both give an empty string.
  auto st = c.Prepare(text);
  std::string out;
  bool first = true;
  while (st.Step()) {
    if (!first) out += ";";
    first = false;
    for (int i = 0; i < st.ColumnCount(); ++i) {
      if (i > 0) out += "|";
      out += st.CellText(i);
    }
  }
  return out;
}

// Row counts of the nineteen tables (and status), in import order.
std::string Counts(sql::Connection& c) {
  // The section names serve as table names. The status table is added by hand because it is no
  // imported section and is expected to stay empty.
  std::string out;
  for (const auto& section : AllSections()) {
    out += section.first + "=" + Query(c, "SELECT count(*) FROM " + section.first) + " ";
  }
  return out + "status=" + Query(c, "SELECT count(*) FROM status");
}

// Must follow the order and item counts of AllSections, with one space after each entry; adding an
// item there means raising the number here.
const char kAllCounts[] =
    "settings_dictionary=2 transcript_list=1 transcript=1 events_dictionary=1 "
    "defenses_dictionary=1 params_dictionary=2 status_dictionary=1 constants=1 "
    "params_required=1 params_service=2 settings_required=1 settings_service=1 "
    "bookmarks_list=1 bookmarks=1 grid_settings=1 grid_params=2 chart_list=1 chart=1 "
    "ormelia=2 status=0";

// Holds one converter and one pair of file paths for a test. Console text and traces gather in the
// shared environment, so tests that import in a loop clear the console before each case.
class DictionaryImportTest : public ::testing::Test {
 protected:
  DictionaryImportTest()
      : trace_(env_), convertor_(trace_), xml_(dir_.File("dump.xml")), db_(dir_.File("dump.his")) {}

  // Writes the document over the previous one and imports it, returning the converter's code
  // unchanged.
  int32_t Import(const std::string& document) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the converter opens the file. Binary mode keeps line ends and the UTF-16 bytes as
    // they are.
    std::ofstream(xml_, std::ios::binary) << document;
    return convertor_.LogToDb(xml_, db_);
  }

  // Declaration order matters: the paths are made from the folder, the trace log takes the
  // environment and the converter takes the trace log, so each must be constructed before its user
  // and destroyed after it.
  TempDir dir_;
  TestEnv env_;
  Velkor::Tracelog trace_;
  LogConvertor convertor_;
  std::string xml_;
  std::string db_;
};

TEST_F(DictionaryImportTest, FullDocument) {
  ASSERT_EQ(Import(Document(AllSections())), 0);
  EXPECT_EQ(env_.ConsoleText(), "Создание таблиц\n");
  EXPECT_TRUE(env_.traces.empty());
  sql::Connection c(db_);
  EXPECT_EQ(Counts(c), kAllCounts);
  // Numeric texts took the column affinity; missing attributes left the cells empty.
  EXPECT_EQ(Query(c, "SELECT ID, typeof(ID), Name, Title, Units, Degree, typeof(Degree) "
                     "FROM params_dictionary"),
            "2|integer|Version|Версия||0|integer;5|integer|p_I|Ток|А|1|integer");
  // Item 1 has an empty Units and item 3 has none, and both print as empty; typeof on the missing
  // Range_min is what shows that an absent attribute becomes NULL.
  EXPECT_EQ(Query(c, "SELECT ID, Units, typeof(Range_min), Degree FROM settings_dictionary"),
            "1||integer|0;3||null|1");
  EXPECT_EQ(Query(c, "SELECT Val, typeof(Val) FROM constants WHERE constants = "
                     "'consider_the_degree'"),
            "1|integer");
  // ormelia has no key: its rows stay in document order.
  EXPECT_EQ(Query(c, "SELECT ID, Name, dic, id_dictionary FROM ormelia"),
            "7|Well|0|1;3|Current|1|5");
}

// Documents that import without failure, and what they leave in the database.
TEST_F(DictionaryImportTest, DocumentShapes) {
  // Reversing the document tests that tables are filled by section name and do not depend on where
  // a section stands.
  std::vector<Section> reversed = AllSections();
  std::reverse(reversed.begin(), reversed.end());
  std::vector<Section> nested = AllSections();
  // Index 3 is events_dictionary. Its only item sits one element deeper, so it is found only if
  // the import looks below the section's direct children.
  nested[3].second = "<group><item ID=\"4\" Name=\"deep\" Title=\"x\"/></group><!-- c -->";

  struct Case {
    // The query and its rows check one detail that the counts cannot show, such as which of two
    // sections was taken.
    const char* name;
    std::string document;
    std::string counts;  // "" for the counts of the full document
    std::string query;
    std::string rows;
  };
  // Some results come from SQLite's own rules. An item without an ID after ID 3 gets key 4, the
  // next free one. The key text " 13 " becomes the integer 13, the degree "2.50" becomes the real
  // 2.5, and "abc" stays text because it is no number. When a section name occurs twice, the first
  // element counts and the later one is ignored. The case at depth cuts off the XML declaration,
  // since that may stand only at the very start of a document.
  const Case cases[] = {
      {"no chart section", Document(Without(AllSections(), "chart")),
       "settings_dictionary=2 transcript_list=1 transcript=1 events_dictionary=1 "
       "defenses_dictionary=1 params_dictionary=2 status_dictionary=1 constants=1 "
       "params_required=1 params_service=2 settings_required=1 settings_service=1 "
       "bookmarks_list=1 bookmarks=1 grid_settings=1 grid_params=2 chart_list=1 chart=0 "
       "ormelia=2 status=0",
       "SELECT Name FROM ormelia", "Well;Current"},
      {"sections in reverse order", Document(reversed), "",
       "SELECT ID, Name FROM params_dictionary", "2|Version;5|p_I"},
      {"empty-element section before one with items",
       "<export><transcript_list/><transcript><item ID=\"9\" Title=\"t\"/></transcript>"
       "</export>",
       "settings_dictionary=0 transcript_list=0 transcript=1 events_dictionary=0 "
       "defenses_dictionary=0 params_dictionary=0 status_dictionary=0 constants=0 "
       "params_required=0 params_service=0 settings_required=0 settings_service=0 "
       "bookmarks_list=0 bookmarks=0 grid_settings=0 grid_params=0 chart_list=0 chart=0 "
       "ormelia=0 status=0",
       "SELECT ID FROM transcript", "9"},
      {"second element of a section name",
       Document(AllSections(),
                "<more><events_dictionary><item ID=\"8\" Name=\"late\"/></events_dictionary>"
                "</more>"),
       "", "SELECT ID, Name FROM events_dictionary", "1|ev_start"},
      {"element named status",
       Document(AllSections(), "<status><item id=\"1\" params_type=\"2\"/></status>"), "",
       "SELECT count(*) FROM status", "0"},
      {"sections at depth, items inside other elements",
       "<a><b>" + Document(nested).substr(std::string("<?xml version=\"1.0\" "
                                                      "encoding=\"UTF-8\"?>\n").size()) +
           "</b></a>",
       "settings_dictionary=2 transcript_list=1 transcript=1 events_dictionary=1 "
       "defenses_dictionary=1 params_dictionary=2 status_dictionary=1 constants=1 "
       "params_required=1 params_service=2 settings_required=1 settings_service=1 "
       "bookmarks_list=1 bookmarks=1 grid_settings=1 grid_params=2 chart_list=1 chart=1 "
       "ormelia=2 status=0",
       "SELECT ID, Name FROM events_dictionary", "4|deep"},
      {"attribute names match without regard to case",
       Document(With(AllSections(), "grid_settings", R"(<item id="4" ID_DICTIONARY="9"/>)")),
       "", "SELECT ID, id_dictionary FROM grid_settings", "4|9"},
      {"attributes in any order and subset",
       Document(With(AllSections(), "chart_list",
                     R"(<item Title="T" ID="3"/><item Name="only"/>)")),
       "settings_dictionary=2 transcript_list=1 transcript=1 events_dictionary=1 "
       "defenses_dictionary=1 params_dictionary=2 status_dictionary=1 constants=1 "
       "params_required=1 params_service=2 settings_required=1 settings_service=1 "
       "bookmarks_list=1 bookmarks=1 grid_settings=1 grid_params=2 chart_list=2 chart=1 "
       "ormelia=2 status=0",
       "SELECT ID, Name, Title FROM chart_list", "3||T;4|only|"},
      {"quotes and references in values",
       Document(With(AllSections(), "events_dictionary",
                     R"(<item ID="1" Name='say "hi"' Title="it's &quot;x&quot; &apos;y&apos; &amp; &#1046;&#x416; &lt;"/>)")),
       "", "SELECT Name, Title FROM events_dictionary",
       "say \"hi\"|it's \"x\" 'y' & ЖЖ <"},
      {"integer key text and a text degree",
       Document(With(AllSections(), "params_dictionary",
                     R"(<item ID="12" Name="n" Degree="abc"/><item ID=" 13 " Degree="2.50"/>)")),
       "", "SELECT ID, typeof(ID), Degree, typeof(Degree) FROM params_dictionary",
       "12|integer|abc|text;13|integer|2.5|real"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment outlives the case; without this the text of earlier imports would add up and
    // the comparison below would fail from the second case on.
    env_.console.clear();
    ASSERT_EQ(Import(c.document), 0);
    EXPECT_EQ(env_.ConsoleText(), "Создание таблиц\n");
    // The connection lives for one pass of the loop, so it is closed before the next import
    // replaces the file.
    sql::Connection connection(db_);
    EXPECT_EQ(Counts(connection), c.counts.empty() ? std::string(kAllCounts) : c.counts);
    EXPECT_EQ(Query(connection, c.query), c.rows);
  }
}

// Documents whose import fails at one section: the sections before it stay committed,
// the failing section keeps the rows before the failure, later sections stay empty.
TEST_F(DictionaryImportTest, FailingSections) {
  // Each case breaks one section and leaves the others as in the full document, which is what lets
  // the loop below judge every table by its place.
  struct Case {
    const char* name;
    std::string document;
    std::string failing;       // the section that fails
    // IDs joined by commas, as group_concat gives them; empty when the first item already fails.
    std::string failing_rows;  // its rows after the failure: SELECT ID ...
  };
  // Where the failure falls decides which rows remain. With two items of key 5, the first is
  // stored and the second refused, leaving "5". An item with a separate end tag is itself stored
  // and the failure comes after it, so ID 5 stays and ID 6 is never reached. The key "abc" cannot
  // become an integer, so nothing is stored at all. The undeclared prefix p is a namespace error:
  // the item before it stays, while items 2 and 3 are left out.
  std::vector<Case> cases = {
      {"item without attributes", Document(With(AllSections(), "grid_params",
                                                R"(<item ID="1" id_dictionary="5"/><item/>
                                                   <item ID="3" id_dictionary="2"/>)")),
       "grid_params", "1"},
      {"item with a separate end tag",
       Document(With(AllSections(), "params_dictionary",
                     R"(<item ID="5" Name="p_I"></item><item ID="6" Name="p_U"/>)")),
       "params_dictionary", "5"},
      {"item with a separate end tag in a table without a key",
       Document(With(AllSections(), "ormelia",
                     R"(<item ID="1" Name="nWell" dic="0" id_dictionary="1"></item>
                        <item ID="2" Name="nBush" dic="0" id_dictionary="2"/>)")),
       "ormelia", "1"},
      {"duplicate key", Document(With(AllSections(), "params_dictionary",
                                      R"(<item ID="5" Name="a"/><item ID="5" Name="b"/>)")),
       "params_dictionary", "5"},
      {"attribute naming no column",
       Document(With(AllSections(), "constants",
                     R"(<item ID="1" constants="c" Val="0"/><item ID="2" Value="1"/>)")),
       "constants", "1"},
      {"fractional key", Document(With(AllSections(), "settings_dictionary",
                                       R"(<item ID="1"/><item ID="1.5"/>)")),
       "settings_dictionary", "1"},
      {"text key",
       Document(With(AllSections(), "params_service", R"(<item ID="abc" Nicname="n"/>)")),
       "params_service", ""},
      {"malformed XML inside a section",
       Document(With(AllSections(), "chart", R"(<item ID="1" dic="1"/><item ID="2" <bad/>)")),
       "chart", "1"},
      // The reader reports an error and reads on: what it hands out after it is not stored,
      // and the sections before it are not failed by it.
      {"an error the XML reader reads past",
       Document(With(AllSections(), "chart", "<item ID=\"1\" dic=\"1\"/>\n<p:item ID=\"2\" dic=\"1\"/>\n"
                                             "<item ID=\"3\" dic=\"1\" xmlns:q=\"\"/>")),
       "chart", "1"},
  };
  // An attribute that entities expand past libxml2's text limit (10 MB): the reader cannot
  // give its value, which must not be stored as an empty text.
  {
    // The entity holds 2 << 20, or 2097152, characters, and six references expand to 12582912,
    // above the limit of ten million. One entity alone stays below it, so the failure comes from
    // the expanded attribute and not from the declaration.
    std::string document = Document(With(AllSections(), "chart",
                                          R"(<item ID="1" dic="1"/>
                                             <item ID="2" dic="&e;&e;&e;&e;&e;&e;"/>)"));
    // A document type declaration must stand between the XML declaration and the root element, so
    // it is inserted right before the root's start tag.
    document.insert(document.find("<export>"),
                    "<!DOCTYPE export [<!ENTITY e \"" + std::string(2 << 20, 'x') + "\">]>\n");
    cases.push_back({"an attribute expanded past the reader's limit", document, "chart", "1"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env_.console.clear();
    ::testing::internal::CaptureStderr();
    // The error code alone says little about how far the import came; the tables examined below
    // show that.
    EXPECT_EQ(Import(c.document), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // the XML reader stays quiet
    EXPECT_EQ(env_.ConsoleText(), "Создание таблиц\n");
    // Traces and boxes are not cleared between cases, so these checks also cover the cases already
    // run.
    EXPECT_TRUE(env_.traces.empty());
    EXPECT_TRUE(env_.boxes.empty());
    sql::Connection connection(db_);
    // Stays true until the failing section is met and splits the list into tables that must hold
    // rows and tables that must not.
    bool before = true;
    for (const auto& section : AllSections()) {
      // Over an empty table group_concat answers one NULL row, which Query turns into an empty
      // string; rows 1 and 3 would give "1,3".
      const std::string ids = Query(connection, "SELECT group_concat(ID) FROM " + section.first);
      if (section.first == c.failing) {
        EXPECT_EQ(ids, c.failing_rows);
        before = false;
      } else if (before) {
        EXPECT_NE(ids, "") << section.first << " was imported before the failure";
      } else {
        EXPECT_EQ(ids, "") << section.first << " comes after the failure";
      }
    }
    // Without this check a case naming a section that is not in the list would pass, because every
    // table would then be judged only as one before the failure.
    EXPECT_FALSE(before) << "the failing section was not seen";
  }
}

// The console text "Создание таблиц" once, and nothing imported, when the document is
// broken before its first section.
TEST_F(DictionaryImportTest, NotWellFormedDocument) {
  // The inputs cover an unclosed section, plain text, an empty file and mismatched tags; none of
  // them contains an item.
  for (const std::string& document : {std::string("<export><settings_dictionary>"),
                                     std::string("not xml at all"), std::string(""),
                                     std::string("<export><a></b></export>")}) {
    SCOPED_TRACE(document);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Import(document), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    sql::Connection connection(db_);
    // The count can be read at all because the tables exist even after the failure: they are
    // created before the document is found to be broken.
    EXPECT_EQ(Query(connection, "SELECT count(*) FROM settings_dictionary"), "0");
  }
}

// A minimal UTF-8 decoder for building test files in other encodings.
std::vector<char32_t> CodePoints(const std::string& utf8) {
  // Expects well-formed UTF-8, since neither the lead byte nor the bytes after it are checked.
  std::vector<char32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length of the sequence: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four.
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for
    // three, 0x07 for four. The letter Т is D0 A2: 0xD0 & 0x1F is 0x10, and shifting that by six
    // and adding 0x22 gives 0x422.
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

// Handles ASCII and the Russian letters. А to я lie in one run in both encodings, so an offset is
// enough: Т, 0x422, is 0x12 past А and becomes 0xD2. Ё and ё lie outside that run and need their
// own cases. Any other character throws, so that a test text cannot be silently spoiled.
std::string Windows1251(const std::string& utf8) {
  std::string out;
  for (char32_t cp : CodePoints(utf8)) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp >= 0x410 && cp <= 0x44F) out += static_cast<char>(0xC0 + (cp - 0x410));
    else if (cp == 0x401) out += static_cast<char>(0xA8);  // Ё
    else if (cp == 0x451) out += static_cast<char>(0xB8);  // ё
    else throw std::runtime_error("not in the test's windows-1251 subset");
  }
  return out;
}

// Writes the low byte first, as the mark FF FE announces: Т, 0x422, becomes 22 04. One unit is
// written per character, so the text must stay within U+FFFF.
std::string Utf16LeWithBom(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (char32_t cp : CodePoints(utf8)) {
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
  }
  return out;
}

// The same text arrives in five byte forms and must be stored as the same UTF-8. Title includes Ё
// and ё because they lie apart from the other letters in windows-1251.
TEST_F(DictionaryImportTest, DeclaredEncodings) {
  const std::string body =
      "<export><params_dictionary><item ID=\"1\" Name=\"p_I\" Title=\"Ток фазы Ё ё\" "
      "Units=\"А\"/></params_dictionary></export>\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each conversion covers the declaration together with the body, so the encoding it names agrees
  // with the bytes of the whole file.
  const Case cases[] = {
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body},
      {"no declaration", body},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + body},
      {"windows-1251",
       Windows1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + body)},
      {"UTF-16 with a byte-order mark",
       Utf16LeWithBom("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Import(c.bytes), 0);
    sql::Connection connection(db_);
    EXPECT_EQ(Query(connection, "SELECT Title, Units FROM params_dictionary"),
              "Ток фазы Ё ё|А");
  }
}

// A missing file is reported by an exception and not by -1. The tables are made before the file is
// opened, so ormelia already exists in the database when the exception arrives.
TEST_F(DictionaryImportTest, MissingXmlFileIsPassedOnAndNothingIsCommitted) {
  EXPECT_THROW(convertor_.LogToDb(dir_.File("absent.xml"), db_), Error);
  sql::Connection connection(db_);
  EXPECT_EQ(Query(connection, "SELECT count(*) FROM sqlite_master WHERE name='ormelia'"), "1");
  EXPECT_THROW(convertor_.DataToDb(connection, dir_.File("absent.xml"), "ormelia"), Error);
}

// An old database that stays busy stops the import: six waits are recorded, then -1 is returned.
// The empty console shows that the creation of tables was never announced.
TEST_F(DictionaryImportTest, BusyOldDatabaseEndsBeforeAnything) {
  std::ofstream(db_, std::ios::binary) << "earlier";
  env_.busy.insert(db_);
  EXPECT_EQ(Import(Document(AllSections())), -1);
  EXPECT_EQ(env_.ConsoleText(), "");
  EXPECT_EQ(env_.sleeps.size(), 6u);
}

// The caller supplies the connection and the table here, since DataToDb fills one table and does
// not create it.
TEST_F(DictionaryImportTest, DataToDbOnItsOwn) {
  std::ofstream(xml_, std::ios::binary) << Document(AllSections());
  sql::Connection connection(dir_.File("single.his"));
  connection.Exec("CREATE TABLE ormelia(\"ID\" INTEGER, \"Name\" TEXT, \"dic\" INTEGER, "
                  "\"id_dictionary\" INTEGER)");
  EXPECT_EQ(convertor_.DataToDb(connection, xml_, "ormelia"), 0);
  // This ormelia has no key, so the second import adds its two rows again instead of failing on
  // duplicates, which makes four.
  EXPECT_EQ(convertor_.DataToDb(connection, xml_, "ormelia"), 0);  // the file is read afresh
  EXPECT_EQ(Query(connection, "SELECT count(*) FROM ormelia"), "4");
  // The document has a chart section but the database has no such table, so storing fails. The
  // name below has neither, so there is nothing to store and the answer is 0.
  EXPECT_EQ(convertor_.DataToDb(connection, xml_, "chart"), -1);  // no such table here
  EXPECT_EQ(convertor_.DataToDb(connection, xml_, "nothing_of_that_name"), 0);
}

}  // namespace
}  // namespace histconv
