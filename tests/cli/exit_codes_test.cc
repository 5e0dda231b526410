// The exit-code tables of the user documentation against the programs' own tables: a code
// added, removed or renumbered in one place and not in the other is what a script author
// would trip over, so every document must list exactly the codes of kExitCodes (histconv)
// and of kBatchExitCodes (histbatch).
#include "common/exit_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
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
// sees.
struct Format {
  std::regex row;
  // True for the line that starts the next section.
  bool (*sectionEnds)(const std::vector<std::string>& lines, std::size_t i);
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

const Format kMarkdown{std::regex(R"(\|\s*(-?\d+)\s*\|\s*(\d+)\s*\|.*)"), MarkdownHeading};
// .BR \-1 " (255)"
const Format kMan{std::regex(R"re(\.BR\s+(\\?-?\d+)\s+"\s*\((\d+)\)"\s*)re"), ManSection};
// "   -1   the archive holds ..."
const Format kText{std::regex(R"(\s+(-?\d+)\s{2,}\S.*)"), UnderlinedHeading};

struct Row {
  int code;
  std::optional<int> posixStatus;
};

// The rows of the table in the section whose heading line is `heading`.
std::vector<Row> TableRows(const std::vector<std::string>& lines, const std::string& heading,
                           const Format& format) {
  std::vector<Row> rows;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != heading) ++i;
  if (i == lines.size()) return rows;
  for (++i; i < lines.size() && !format.sectionEnds(lines, i); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, format.row)) continue;
    std::string code = m[1];
    if (code.rfind("\\", 0) == 0) code.erase(0, 1);  // the man page's \- for a minus sign
    Row row{std::stoi(code), std::nullopt};
    if (m.size() > 2 && m[2].matched) row.posixStatus = std::stoi(m[2]);
    rows.push_back(row);
  }
  return rows;
}

// The codes of one program's table.
template <std::size_t N>
std::set<int> Values(const std::array<ExitCode, N>& codes) {
  std::set<int> values;
  for (const ExitCode& c : codes) values.insert(c.value);
  return values;
}
const std::set<int> kHistconvCodes = Values(kExitCodes);
const std::set<int> kHistbatchCodes = Values(kBatchExitCodes);

struct Doc {
  const char* path;
  const char* heading;
  const Format* format;
  const std::set<int>* codes;  // the program's table that this one lists
};

const Doc kDocs[] = {
    {"README.md", "### Exit codes", &kMarkdown, &kHistconvCodes},
    {"README.ru.md", "### Коды завершения", &kMarkdown, &kHistconvCodes},
    {"man/histconv.1.in", ".SH EXIT STATUS", &kMan, &kHistconvCodes},
    {"man/ru/histconv.1.in", ".SH \"КОД ЗАВЕРШЕНИЯ\"", &kMan, &kHistconvCodes},
    {"packaging/windows/README.txt", "Exit codes", &kText, &kHistconvCodes},
    {"packaging/windows/README.ru.txt", "Коды завершения", &kText, &kHistconvCodes},
    {"README.md", "### Exit codes of histbatch", &kMarkdown, &kHistbatchCodes},
    {"README.ru.md", "### Коды завершения histbatch", &kMarkdown, &kHistbatchCodes},
    {"man/histbatch.1.in", ".SH EXIT STATUS", &kMan, &kHistbatchCodes},
    {"man/ru/histbatch.1.in", ".SH \"КОД ЗАВЕРШЕНИЯ\"", &kMan, &kHistbatchCodes},
    {"packaging/windows/README.txt", "Exit codes of histbatch.exe", &kText, &kHistbatchCodes},
    {"packaging/windows/README.ru.txt", "Коды завершения histbatch.exe", &kText, &kHistbatchCodes},
};

TEST(ExitCodes, EveryDocumentListsExactlyTheProgramsCodes) {
  for (const Doc& doc : kDocs) {
    SCOPED_TRACE(std::string(doc.path) + ": " + doc.heading);
    const std::set<int>& expected = *doc.codes;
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
    }
  }
}

// The table parsers themselves: a missing, extra or repeated code must show, else the
// comparison above would pass on a table it did not read.
TEST(ExitCodes, TableReadersSeeEveryRowAndStopAtTheNextSection) {
  const std::vector<std::string> markdown = Lines(
      "### Exit codes\n| code | POSIX status |\n|---|---|\n| 0 | 0 | done |\n"
      "| -13 | 243 | other |\n### Damaged\n| 5 | 5 | not a code row of the table |\n");
  const std::vector<Row> md = TableRows(markdown, "### Exit codes", kMarkdown);
  ASSERT_EQ(md.size(), 2u);
  EXPECT_EQ(md[1].code, -13);
  EXPECT_EQ(md[1].posixStatus, 243);

  const std::vector<std::string> man = Lines(
      ".SH EXIT STATUS\n.TP\n.BR 0 \" (0)\"\nDone.\n.TP\n.BR \\-12 \" (244)\"\nNo source.\n"
      ".SH FILES\n.BR \\-3 \" (253)\"\n");
  const std::vector<Row> mn = TableRows(man, ".SH EXIT STATUS", kMan);
  ASSERT_EQ(mn.size(), 2u);
  EXPECT_EQ(mn[1].code, -12);
  EXPECT_EQ(mn[1].posixStatus, 244);

  const std::vector<std::string> text = Lines(
      "\xEF\xBB\xBFКоды завершения\r\n----------------\r\n\r\n    0   готово\r\n"
      "   -1   нет словаря,\r\n        вторая строка\r\n  -13   иначе\r\n\r\nЛицензии\r\n"
      "--------\r\n    7   not a row\r\n");
  const std::vector<Row> tx = TableRows(text, "Коды завершения", kText);
  ASSERT_EQ(tx.size(), 3u);
  EXPECT_EQ(tx[0].code, 0);
  EXPECT_EQ(tx[1].code, -1);
  EXPECT_EQ(tx[2].code, -13);
  EXPECT_FALSE(tx[2].posixStatus);
}

}  // namespace
}  // namespace histconv
