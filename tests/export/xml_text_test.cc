#include "export/xml_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/error.h"
#include "support/system_codepage.h"

namespace histconv {
namespace {

// The windows-1251 table against the operating system's converter: every byte 0x80..0xFF
// that the code page defines maps back from its code point. (Windows gives the unused byte
// 0x98 the code point U+0098, which the table leaves out.)
TEST(Cp1251Test, HighHalfAgreesWithTheSystemConverter) {
  int defined = 0;
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::optional<char32_t> cp = testing::SystemCp1251CodePoint(static_cast<unsigned char>(b));
    if (!cp || (b == 0x98 && *cp == 0x98)) {
      EXPECT_EQ(b, 0x98);   // the one byte without a character
      EXPECT_EQ(Cp1251CodePoint(0x98), 0u);
      continue;
    }
    ++defined;
    EXPECT_EQ(Cp1251Byte(*cp), b) << std::hex << "byte " << b << " code point " << static_cast<uint32_t>(*cp);
    EXPECT_EQ(Cp1251CodePoint(static_cast<unsigned char>(b)), *cp) << std::hex << "byte " << b;
  }
  EXPECT_EQ(defined, 127);
  EXPECT_EQ(Cp1251Byte(U'A'), 'A');
  EXPECT_EQ(Cp1251Byte(U'\u00E9'), 0);   // é has no byte in windows-1251
}

TEST(AttributeTextTest, EscapesAndEncodes) {
  struct Case {
    std::string utf8;
    std::string expected;
  } cases[] = {
      {"plain 12.5", "plain 12.5"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"line1\r\nline2\tend", "line1&#xD;&#xA;line2&#x9;end"},
      {"Привет Ёё №", "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8 \xB9"},
      {"café €", "caf&#233; \x88"},
      {"日", "&#26085;"},
      {"\xF0\x9F\x98\x80", "&#128512;"},          // outside the basic plane: one reference
      {"bad\xFFx\xC3", "bad&#65533;x&#65533;"},   // not UTF-8: the replacement character
      {"\xED\xA0\x80", "&#65533;&#65533;&#65533;"},  // an encoded surrogate is no character
      {"\xE0\x80\x80", "&#65533;&#65533;&#65533;"},  // nor an overlong form (of U+0000)
      {"\xF4\x90\x80\x80", "&#65533;&#65533;&#65533;&#65533;"},   // nor beyond U+10FFFF
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string out = "[";
    AppendAttributeText(out, c.utf8);
    EXPECT_EQ(out, "[" + c.expected) << c.utf8;
  }
  // A character cut off by the end of the text: the bytes after it (in a block of rows, the
  // next cell's) are not read.
  const std::string cells = "x\xC3\xA9";
  std::string out;
  AppendAttributeText(out, std::string_view(cells).substr(0, 2));
  EXPECT_EQ(out, "x&#65533;");
}

// A document cannot carry other control characters at all, not even as references; nor
// the non-characters U+FFFE and U+FFFF ("&#65535;" makes the document not well-formed).
TEST(AttributeTextTest, CharactersOutsideXmlFail) {
  for (const char* bad : {"\x01", "\x08", "\x0B", "\x1F", "\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
    std::string out;
    EXPECT_THROW(AppendAttributeText(out, std::string("x") + bad), Error) << bad;
  }
  std::string out;
  AppendAttributeText(out, "\xEF\xBF\xBD\xEF\xBF\xBC");   // U+FFFD and U+FFFC are characters
  EXPECT_EQ(out, "&#65533;&#65532;");
}

TEST(AttributeNameTest, WritableNames) {
  for (const char* ok : {"date", "Скв", "p_I", "_x", "a-b.c", "Ёж1", "xmlnsX"}) {
    EXPECT_TRUE(IsExportableName(ok)) << ok;
  }
  for (const char* bad : {"", "1st", "-x", ".x", "a b", "a\"b", "a<b", "café", "日本",
                          "ns:n", ":n", "xmlns"}) {
    EXPECT_FALSE(IsExportableName(bad)) << bad;
  }
  EXPECT_EQ(NameToCp1251("Скв_1"), "\xD1\xEA\xE2_1");
}

}  // namespace
}  // namespace histconv
