/*
 * Checks the splitting, joining and changing of paths purely as text; none of them needs to exist.
 * Both slash and backslash separate on every platform, so Windows paths must split the same way in
 * a POSIX build.
 */
#include "text/path_text.h"

#include "text/path_style.h"

#include <gtest/gtest.h>

namespace histconv {
namespace {

TEST(PathText, Parts) {
  struct Case { const char* path; const char* folder; const char* name; const char* ext; const char* stem; };
  // A root keeps its separator, since "C:" without it would mean the drive's current folder. Only
  // the last dot in the name starts an extension, and a dot at the very end starts none, though
  // the stem still loses it.
  const Case cases[] = {
      {"C:\\data\\x.HTR", "C:\\data", "x.HTR", ".HTR", "x"},
      {"C:\\a.his", "C:\\", "a.his", ".his", "a"},
      {"/a.his", "/", "a.his", ".his", "a"},
      {"./dir/file.tar.htr", "./dir", "file.tar.htr", ".htr", "file.tar"},
      {"C:\\data\\x", "C:\\data", "x", "", "x"},
      {"C:\\data\\x.", "C:\\data", "x.", "", "x"},
      {"C:\\a.b\\dump", "C:\\a.b", "dump", "", "dump"},
      {"file.his", "", "file.his", ".his", "file"},
      {"out/", "out", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.ext) << c.path;
    EXPECT_EQ(StemOf(c.path), c.stem) << c.path;
  }
}

TEST(PathText, ChangeExtension) {
  EXPECT_EQ(ChangeExtension("C:\\tmp\\w\\dump.xml", ".his"), "C:\\tmp\\w\\dump.his");
  // The dot in the folder name must not be taken for an extension, so the new one is added at the
  // end.
  EXPECT_EQ(ChangeExtension("C:\\a.b\\dump", ".his"), "C:\\a.b\\dump.his");
  EXPECT_EQ(ChangeExtension("/t/x.y/dump.xml", ".parhist"), "/t/x.y/dump.parhist");
}

// One separator between folder and name, never two; an empty folder is the current one,
// never the root.
TEST(PathText, JoinPath) {
  EXPECT_EQ(JoinPath("/t/w", "a.xml"), std::string("/t/w") + kPathSeparator + "a.xml");
  // A separator already there is kept as written, whatever the platform's own one is.
  EXPECT_EQ(JoinPath("/t/w/", "a.xml"), "/t/w/a.xml");
  EXPECT_EQ(JoinPath("C:\\w\\", "a.xml"), "C:\\w\\a.xml");
  EXPECT_EQ(JoinPath("/", "a.xml"), "/a.xml");
  EXPECT_EQ(JoinPath("", "a.xml"), "a.xml");
}

TEST(PathText, BareNames) {
  EXPECT_TRUE(IsBareName("file.htr"));
  EXPECT_FALSE(IsBareName("d/file.htr"));
  EXPECT_FALSE(IsBareName("d\\file.htr"));
  // No slash, yet still not bare: the drive prefix points to another place.
  EXPECT_FALSE(IsBareName("C:file.htr"));
}

}  // namespace
}  // namespace histconv
