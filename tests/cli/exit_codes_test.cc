// The exit-code tables of the user documentation against the programs' own tables: a code
// added, removed or renumbered in one place and not in the other is what a script author
// would trip over, so every document must list exactly the codes of kExitCodes (histconv)
// and of kBatchExitCodes (histbatch), each with the meaning and the advice of the table (in
// the document's language).
#include "common/exit_codes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace histconv {
namespace {

std::string ReadDoc(const std::string& relative) {
  std::ifstream in(std::string(HISTCONV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of a text, without a byte-order mark and without the CR of CR LF ends.
std::vector<std::string> Lines(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// How a document marks its sections and writes one row of its exit-code table. A row's
// first group is the code; the second, when the format has one, the status a POSIX shell
// sees. The text of a row is its own line and the lines that continue it, without markup.
struct Format {
  std::regex row;
  // True for the line that starts the next section.
  bool (*sectionEnds)(const std::vector<std::string>& lines, std::size_t i);
  // True for a line after a row's first line that still belongs to the row.
  bool (*continuesRow)(const std::string& line);
  // The line without the format's markup.
  std::string (*plain)(std::string line);
};

bool MarkdownHeading(const std::vector<std::string>& lines, std::size_t i) {
  return lines[i].rfind("#", 0) == 0;
}

bool ManSection(const std::vector<std::string>& lines, std::size_t i) {
  return lines[i].rfind(".SH", 0) == 0;
}

// A plain-text heading is a line underlined with '-' or '='.
bool UnderlinedHeading(const std::vector<std::string>& lines, std::size_t i) {
  return i + 1 < lines.size() && !lines[i].empty() &&
         std::regex_match(lines[i + 1], std::regex("-{3,}|={3,}"));
}

bool NoContinuation(const std::string&) { return false; }

// The body of a man-page tag: text lines up to the next request.
bool ManText(const std::string& line) { return !line.empty() && line[0] != '.'; }

// A plain-text row goes on in lines indented deeper than any code.
bool IndentedText(const std::string& line) {
  return std::regex_match(line, std::regex(R"( {6,}\S.*)"));
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::string MarkdownPlain(std::string line) { return ReplaceAll(line, "`", ""); }

std::string ManPlain(std::string line) {
  line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
  for (const auto& [from, to] : {std::pair<const char*, const char*>{"\\-", "-"},
                                 {"\\(em", "\u2014"}, {"\\&", ""}, {"\\e", "\\"}}) {
    line = ReplaceAll(line, from, to);
  }
  return line;
}

std::string AsIs(std::string line) { return line; }

const Format kMarkdown{std::regex(R"(\|\s*(-?\d+)\s*\|\s*(\d+)\s*\|.*)"), MarkdownHeading,
                       NoContinuation, MarkdownPlain};
// .BR \-1 " (255)"
const Format kMan{std::regex(R"re(\.BR\s+(\\?-?\d+)\s+"\s*\((\d+)\)"\s*)re"), ManSection,
                  ManText, ManPlain};
// "   -1   the archive holds ..."
const Format kText{std::regex(R"( {1,5}(-?\d+)\s{2,}\S.*)"), UnderlinedHeading, IndentedText,
                   AsIs};

// Blanks collapsed and letters in lower case (Latin and Cyrillic, as UTF-8), so that a
// sentence that a document starts with a capital or wraps over lines still compares.
std::string Folded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
      continue;
    }
    if (c == 0xD0 && i + 1 < text.size()) {
      const unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if (d >= 0x90 && d <= 0x9F) {  // А..П
        out += '\xD0';
        out += static_cast<char>(d + 0x20);
        ++i;
        continue;
      }
      if (d >= 0xA0 && d <= 0xAF) {  // Р..Я
        out += '\xD1';
        out += static_cast<char>(d - 0x20);
        ++i;
        continue;
      }
      if (d == 0x81) {  // Ё
        out += "\xD1\x91";
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct Row {
  int code;
  std::optional<int> posixStatus;
  std::string text;  // folded
};

// The rows of the table in the section whose heading line is `heading`.
std::vector<Row> TableRows(const std::vector<std::string>& lines, const std::string& heading,
                           const Format& format) {
  std::vector<Row> rows;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != heading) ++i;
  if (i == lines.size()) return rows;
  bool inRow = false;
  for (++i; i < lines.size() && !format.sectionEnds(lines, i); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, format.row)) {
      std::string code = m[1];
      if (code.rfind("\\", 0) == 0) code.erase(0, 1);  // the man page's \- for a minus sign
      Row row{std::stoi(code), std::nullopt, ""};
      if (m.size() > 2 && m[2].matched) row.posixStatus = std::stoi(m[2]);
      row.text = format.plain(lines[i]);
      rows.push_back(row);
      inRow = true;
    } else if (inRow && format.continuesRow(lines[i])) {
      rows.back().text += " " + format.plain(lines[i]);
    } else {
      inRow = false;
    }
  }
  for (Row& row : rows) row.text = Folded(row.text);
  return rows;
}

struct Doc {
  const char* path;
  const char* heading;
  const Format* format;
  bool russian;
  std::span<const ExitCode> codes;  // the program's table that this one lists
};

const Doc kDocs[] = {
    {"README.md", "### Exit codes", &kMarkdown, false, kExitCodes},
    {"README.ru.md", "### Коды завершения", &kMarkdown, true, kExitCodes},
    {"man/histconv.1.in", ".SH EXIT STATUS", &kMan, false, kExitCodes},
    {"man/ru/histconv.1.in", ".SH \"КОД ЗАВЕРШЕНИЯ\"", &kMan, true, kExitCodes},
    {"packaging/windows/README.txt", "Exit codes", &kText, false, kExitCodes},
    {"packaging/windows/README.ru.txt", "Коды завершения", &kText, true, kExitCodes},
    {"README.md", "### Exit codes of histbatch", &kMarkdown, false, kBatchExitCodes},
    {"README.ru.md", "### Коды завершения histbatch", &kMarkdown, true, kBatchExitCodes},
    {"man/histbatch.1.in", ".SH EXIT STATUS", &kMan, false, kBatchExitCodes},
    {"man/ru/histbatch.1.in", ".SH \"КОД ЗАВЕРШЕНИЯ\"", &kMan, true, kBatchExitCodes},
    {"packaging/windows/README.txt", "Exit codes of histbatch.exe", &kText, false,
     kBatchExitCodes},
    {"packaging/windows/README.ru.txt", "Коды завершения histbatch.exe", &kText, true,
     kBatchExitCodes},
};

const ExitCode* CodeOf(std::span<const ExitCode> codes, int value) {
  for (const ExitCode& c : codes) {
    if (c.value == value) return &c;
  }
  return nullptr;
}

TEST(ExitCodes, EveryDocumentListsExactlyTheProgramsCodes) {
  for (const Doc& doc : kDocs) {
    SCOPED_TRACE(std::string(doc.path) + ": " + doc.heading);
    std::set<int> expected;
    for (const ExitCode& c : doc.codes) expected.insert(c.value);
    const std::string text = ReadDoc(doc.path);
    ASSERT_FALSE(text.empty()) << "cannot read " << doc.path;
    const std::vector<Row> rows = TableRows(Lines(text), doc.heading, *doc.format);
    ASSERT_FALSE(rows.empty()) << "no exit-code table under " << doc.heading;
    std::multiset<int> listed;
    for (const Row& row : rows) listed.insert(row.code);
    EXPECT_EQ(std::set<int>(listed.begin(), listed.end()), expected);
    for (const int code : expected) EXPECT_LE(listed.count(code), 1u) << "code " << code << " twice";
    for (const Row& row : rows) {
      // A POSIX shell sees the low 8 bits of the 32-bit code.
      if (row.posixStatus) {
        EXPECT_EQ(*row.posixStatus, row.code & 0xFF) << "code " << row.code;
      }
      const ExitCode* c = CodeOf(doc.codes, row.code);
      if (c == nullptr) continue;
      const std::string_view meaning = doc.russian ? c->russian : c->meaning;
      const std::string_view advice = doc.russian ? c->advice : c->adviceEnglish;
      // An empty text would be found in any row.
      ASSERT_FALSE(meaning.empty() || advice.empty()) << c->name;
      EXPECT_NE(row.text.find(Folded(std::string(meaning))), std::string::npos)
          << "code " << row.code << " does not say \"" << meaning << "\": " << row.text;
      EXPECT_NE(row.text.find(Folded(std::string(advice))), std::string::npos)
          << "code " << row.code << " does not advise \"" << advice << "\": " << row.text;
    }
  }
}

// The table parsers themselves: a missing, extra or repeated code must show, and so must a
// row's text, wrapped or marked up as each format does it, else the comparisons above would
// pass on a table they did not read.
TEST(ExitCodes, TableReadersSeeEveryRowAndItsTextAndStopAtTheNextSection) {
  const std::vector<std::string> markdown = Lines(
      "### Exit codes\n| code | POSIX status | outcome | what to do |\n|---|---|---|---|\n"
      "| 0 | 0 | done | nothing |\n| -13 | 243 | Any `other` failure | Read  the cause |\n"
      "### Damaged\n| 5 | 5 | not a code row of the table |\n");
  const std::vector<Row> md = TableRows(markdown, "### Exit codes", kMarkdown);
  ASSERT_EQ(md.size(), 2u);
  EXPECT_EQ(md[1].code, -13);
  EXPECT_EQ(md[1].posixStatus, 243);
  EXPECT_EQ(md[1].text, "| -13 | 243 | any other failure | read the cause |");

  const std::vector<std::string> man = Lines(
      ".SH EXIT STATUS\n.TP\n.BR 0 \" (0)\"\nDone.\n.TP\n.BR \\-12 \" (244)\"\nNo \\fB\\-src\\fR,\n"
      "Что делать: укажите \\(em \\&./x.xml.\n.PP\nNot part of the row.\n"
      ".SH FILES\n.BR \\-3 \" (253)\"\n");
  const std::vector<Row> mn = TableRows(man, ".SH EXIT STATUS", kMan);
  ASSERT_EQ(mn.size(), 2u);
  EXPECT_EQ(mn[1].code, -12);
  EXPECT_EQ(mn[1].posixStatus, 244);
  EXPECT_EQ(mn[1].text,
            ".br -12 \" (244)\" no -src, что делать: укажите \u2014 ./x.xml.");

  const std::vector<std::string> text = Lines(
      "\xEF\xBB\xBFКоды завершения\r\n----------------\r\n\r\n    0   готово\r\n"
      "   -1   Нет словаря,\r\n        вторая Строка\r\n  -13   иначе\r\n        2016.10.25_12-00-00\r\n"
      "\r\n        not part of the row\r\nЛицензии\r\n--------\r\n    7   not a row\r\n");
  const std::vector<Row> tx = TableRows(text, "Коды завершения", kText);
  ASSERT_EQ(tx.size(), 3u);
  EXPECT_EQ(tx[0].code, 0);
  EXPECT_EQ(tx[1].code, -1);
  EXPECT_EQ(tx[1].text, "-1 нет словаря, вторая строка");
  EXPECT_EQ(tx[2].code, -13);
  EXPECT_EQ(tx[2].text, "-13 иначе 2016.10.25_12-00-00");
  EXPECT_FALSE(tx[2].posixStatus);
}

}  // namespace
}  // namespace histconv
