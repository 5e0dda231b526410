// windows-1251 documents are read through the system's own code page table on every
// platform (the Windows build has no iconv).
#include "convert/xml_encodings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert/xml_pull_reader.h"
#include "support/file_bytes.h"
#include "support/system_codepage.h"
#include "support/test_env.h"

namespace histconv {
namespace {

// Handles code points below 0x10000, in one to three bytes. For example 0x20AC gives E2 82 AC: the
// top four bits, then six, then six.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The value of attribute v of the root element.
std::string RootValue(const std::string& path) {
  // Goes through the elements in document order and returns the first v found. The fallback text
  // keeps a document without one from passing as an empty value.
  XmlPullReader reader(Env::Default(), path);
  while (reader.Read()) {
    if (reader.NodeType() != XmlPullReader::kElement) continue;
    while (reader.MoveToNextAttribute()) {
      if (reader.Name() == "v") return std::string(reader.Value());
    }
  }
  return "(none)";
}

TEST(XmlEncodingsTest, EveryWindows1251ByteReadsAsTheSystemConverterReadsIt) {
  testing::TempDir dir;
  std::string bytes, expected;
  for (int b = 0xC0; b < 0x100; ++b) {   // the letters first: a long run of two-byte output
    bytes += static_cast<char>(b);
    AppendUtf8(expected, *testing::SystemCp1251CodePoint(static_cast<unsigned char>(b)));
  }
  for (int b = 0x80; b < 0xC0; ++b) {
    // This byte stands for no character, so it would make the whole document unreadable. The next
    // test covers it alone.
    if (b == 0x98) continue;
    const std::optional<char32_t> cp = testing::SystemCp1251CodePoint(static_cast<unsigned char>(b));
    ASSERT_TRUE(cp) << b;
    bytes += static_cast<char>(b);
    AppendUtf8(expected, *cp);
  }
  for (const char* name : {"windows-1251", "WINDOWS-1251", "cp1251"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File("doc.xml");
    // The bytes go into the attribute unescaped, which works because all are 0x80 or above and so
    // none is a quote, an ampersand or an angle bracket.
    testing::WriteFileBytes(path, std::string("<?xml version=\"1.0\" encoding=\"") + name +
                                     "\"?>\n<r v=\"" + bytes + "\"/>\n");
    EXPECT_EQ(RootValue(path), expected);
  }
}

TEST(XmlEncodingsTest, TheUnusedByteIsNoCharacter) {
  testing::TempDir dir;
  const std::string path = dir.File("doc.xml");
  testing::WriteFileBytes(path, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<r v=\"\x98\"/>\n");
  // The error has to come out of the reading itself; a replacement character or a dropped byte
  // would let RootValue return normally.
  EXPECT_THROW(RootValue(path), XmlError);
}

}  // namespace
}  // namespace histconv
