#include "archive/archive_input.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "histgen/archive_writer.h"
#include "support/archive_fixtures.h"
#include "support/file_bytes.h"
#include "support/system_view.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using testing::NoiseBytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr uint64_t kMiB = uint64_t{1} << 20;

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

Reader NewReader() {
  Reader a(archive_read_new());
  archive_read_support_format_all(a.get());
  archive_read_support_filter_all(a.get());
  return a;
}

using Files = std::vector<std::pair<std::string, std::string>>;

// What the input promised when the reader came to an entry, and what it had given back.
struct Promise {
  std::string entry;
  uint64_t pending;
  uint64_t released;
};

// Every regular entry of the archive read through the input, by name, but for the one named
// passOver, whose data is left unread (as the unpacking leaves a name it does not take); a
// failure's text under "!" with what was read before it. promises, when given, gets one
// Promise for every entry.
std::map<std::string, std::string> ReadEntries(ArchiveInput& input, archive* a,
                                               const std::string& passOver = {},
                                               std::vector<Promise>* promises = nullptr) {
  std::map<std::string, std::string> out;
  if (input.Open(a) != ARCHIVE_OK) {
    out["!"] = archive_error_string(a) != nullptr ? archive_error_string(a) : "open";
    return out;
  }
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) return out;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      out["!"] = archive_error_string(a) != nullptr ? archive_error_string(a) : "header";
      return out;
    }
    const std::string name = archive_entry_pathname(entry);
    if (promises != nullptr) promises->push_back({name, input.PendingRelease(), input.Released()});
    if (name == passOver) continue;
    std::string& data = out[name];
    char buffer[1 << 16];
    for (;;) {
      const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        out["!"] = archive_error_string(a) != nullptr ? archive_error_string(a) : "data";
        return out;
      }
      data.append(buffer, static_cast<size_t>(n));
    }
  }
}

std::map<std::string, std::string> AsMap(const Files& files) {
  return std::map<std::string, std::string>(files.begin(), files.end());
}

// What differs between the entries read and the files: "" when they are the same, else for
// every name "name: <bytes read> of <bytes>" where they differ, and a failure's text.
std::string Differences(const std::map<std::string, std::string>& read, const Files& files) {
  std::string out;
  std::map<std::string, std::string> want = AsMap(files);
  for (const auto& [name, content] : read) {
    if (name == "!") {
      out += "failed: " + content + "; ";
      continue;
    }
    auto it = want.find(name);
    if (it == want.end()) {
      out += name + ": not in the archive; ";
    } else if (it->second != content) {
      out += name + ": " + std::to_string(content.size()) + " bytes read of " +
             std::to_string(it->second.size()) + ", not the same; ";
    }
    if (it != want.end()) want.erase(it);
  }
  for (const auto& [name, content] : want) out += name + ": not read; ";
  return out;
}

void WriteWithLibarchive(const std::string& path, const std::string& format,
                         const histgen::ArchiveWriter::FormatOptions& options, const Files& files) {
  histgen::ArchiveWriter writer(path, format, options);
  for (const auto& [name, content] : files) writer.AddBytes(name, content);
  writer.Close();
}

struct Layout {
  const char* what;
  // Writes the archive in the folder under the name; false when the layout cannot be made
  // here (no 7zz).
  std::function<bool(const std::string& folder, const std::string& name, const Files&)> make;
  bool gives_back;
  bool empty_first = false;         // an empty file leads the archive
  const char* pass_over = nullptr;  // the file whose data the reading leaves unread
};

// Each layout is read with giving back on: the files come out byte for byte, the archive
// keeps its length, and a 7z archive takes less disk space by what it gave back, which is
// all of it but its last 2 MiB (the header, the reader's lag, the 1 MiB steps), also where
// the reading passes over a file or goes from one BCJ2 folder to the next. What the input
// promises to give back when the reader comes to an entry is what it then gives, but for
// those last 2 MiB. A zip gives nothing back and stays as it was.
TEST(ArchiveInputTest, LayoutsComeOutWholeAndGiveTheirSpaceBack) {
  const Layout layouts[] = {
      {"solid Deflate 7z",
       [](const std::string& folder, const std::string& name, const Files& files) {
         WriteWithLibarchive(folder + "/" + name, "7zip", {{"compression", "deflate"}}, files);
         return true;
       },
       true},
      {"solid LZMA2 7z",
       [](const std::string& folder, const std::string& name, const Files& files) {
         WriteWithLibarchive(folder + "/" + name, "7zip", {{"compression", "lzma2"}}, files);
         return true;
       },
       true},
      {"stored 7z, a folder a file",
       [](const std::string& folder, const std::string& name, const Files& files) {
         testing::WriteStored7z(folder + "/" + name, files);
         return true;
       },
       true},
      {"stored 7z, a folder a file, an empty file first",
       [](const std::string& folder, const std::string& name, const Files& files) {
         testing::WriteStored7z(folder + "/" + name, files);
         return true;
       },
       true, true},
      {"7zz solid LZMA2, packed header",
       [](const std::string& folder, const std::string& name, const Files& files) {
         return testing::Write7zz(folder, name, "-mx=1", files);
       },
       true},
      {"7zz LZMA2, a folder a file",
       [](const std::string& folder, const std::string& name, const Files& files) {
         return testing::Write7zz(folder, name, "-mx=1 -ms=off", files);
       },
       true, true},
      {"stored 7z, a folder a file, the first file passed over",
       [](const std::string& folder, const std::string& name, const Files& files) {
         testing::WriteStored7z(folder + "/" + name, files);
         return true;
       },
       true, false, "h.parhist"},
      {"stored 7z, a folder a file, the middle file passed over",
       [](const std::string& folder, const std::string& name, const Files& files) {
         testing::WriteStored7z(folder + "/" + name, files);
         return true;
       },
       true, false, "h.sethist"},
      {"7zz LZMA2, a folder a file, the first file passed over",
       [](const std::string& folder, const std::string& name, const Files& files) {
         return testing::Write7zz(folder, name, "-mx=1 -ms=off", files);
       },
       true, false, "h.parhist"},
      {"7zz BCJ2",
       [](const std::string& folder, const std::string& name, const Files& files) {
         return testing::Write7zz(folder, name, "-m0=BCJ2 -m1=COPY -m2=COPY -m3=LZMA", files);
       },
       true},
      {"7zz BCJ2, a folder a file",
       [](const std::string& folder, const std::string& name, const Files& files) {
         return testing::Write7zz(folder, name, "-m0=BCJ2 -m1=COPY -m2=COPY -m3=LZMA -ms=off",
                                  files);
       },
       true},
      {"7zz BCJ2, a folder a file, the first file passed over",
       [](const std::string& folder, const std::string& name, const Files& files) {
         return testing::Write7zz(folder, name, "-m0=BCJ2 -m1=COPY -m2=COPY -m3=LZMA -ms=off",
                                  files);
       },
       true, false, "h.parhist"},
      {"zip",
       [](const std::string& folder, const std::string& name, const Files& files) {
         WriteWithLibarchive(folder + "/" + name, "zip", {}, files);
         return true;
       },
       false},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    TempDir dir;
    Files files;
    if (layout.empty_first) files.emplace_back("0.erhist", "");
    files.emplace_back("h.parhist", NoiseBytes(4 * kMiB + 12345, 1));
    files.emplace_back("h.sethist", NoiseBytes(3 * kMiB + 77, 2));
    files.emplace_back("h.xml", NoiseBytes(40000, 3));
    const std::string path = dir.File("H");
    if (!layout.make(dir.path(), "H", files)) {
      std::printf("  [ skipped ] %s: no 7zz to run here\n", layout.what);
      continue;
    }
    Files read = files;
    std::erase_if(read, [&](const auto& file) {
      return layout.pass_over != nullptr && file.first == layout.pass_over;
    });
    const std::string before = ReadFileBytes(path);
    const std::optional<uint64_t> allocatedBefore = testing::SystemAllocatedBytes(path);
    uint64_t released = 0;
    std::vector<Promise> promises;
    {
      ArchiveInput input(Env::Default(), path, SpaceRelease::kAsRead);
      Reader a = NewReader();
      EXPECT_EQ(Differences(ReadEntries(input, a.get(), layout.pass_over ? layout.pass_over : "",
                                        &promises),
                            read),
                "");
      released = input.Released();
      EXPECT_EQ(input.PendingRelease(), layout.gives_back && released > 0
                                            ? before.size() - released
                                            : 0u);
    }
    EXPECT_EQ(Env::Default().FileLength(path), before.size());
    if (!layout.gives_back) {
      EXPECT_EQ(released, 0u);
      EXPECT_TRUE(ReadFileBytes(path) == before);
      continue;
    }
    if (testing::UnderWine()) continue;   // Wine gives no space back
    EXPECT_GE(released + 2 * kMiB, before.size());
    ASSERT_EQ(promises.size(), files.size());
    for (const Promise& p : promises) {
      SCOPED_TRACE(p.entry);
      const uint64_t given = released - p.released;
      EXPECT_LE(given, p.pending);
      EXPECT_LE(p.pending, given + 2 * kMiB);
    }
    EXPECT_EQ(released % kMiB, 0u);
    const std::string after = ReadFileBytes(path);
    EXPECT_TRUE(after.substr(0, released) == std::string(released, '\0'));
    EXPECT_TRUE(after.substr(released) == before.substr(released));
    const std::optional<uint64_t> allocatedAfter = testing::SystemAllocatedBytes(path);
    ASSERT_TRUE(allocatedBefore && allocatedAfter);
    EXPECT_LE(*allocatedAfter + released, *allocatedBefore);
  }
}

// Giving back is asked for: an input that never gives back leaves a 7z archive as it was.
TEST(ArchiveInputTest, AnInputThatNeverGivesBackLeavesTheFileAlone) {
  TempDir dir;
  const Files files = {{"h.parhist", NoiseBytes(4 * kMiB, 4)}};
  const std::string path = dir.File("H");
  testing::WriteStored7z(path, files);
  const std::string before = ReadFileBytes(path);
  ArchiveInput input(Env::Default(), path, SpaceRelease::kNever);
  Reader a = NewReader();
  EXPECT_EQ(Differences(ReadEntries(input, a.get()), files), "");
  EXPECT_EQ(input.Released(), 0u);
  EXPECT_EQ(input.PendingRelease(), 0u);
  EXPECT_TRUE(ReadFileBytes(path) == before);
}

// A read that would land in space given back fails as damage instead of handing zeros to
// the decoder: here the same input is opened again on a new reader, which starts over at
// the head of the archive that the first reading gave back. Where nothing could be given
// back, the second reading simply succeeds.
TEST(ArchiveInputTest, AReadIntoSpaceGivenBackFailsAsDamage) {
  TempDir dir;
  const Files files = {{"h.parhist", NoiseBytes(4 * kMiB, 5)}, {"h.xml", NoiseBytes(1000, 6)}};
  const std::string path = dir.File("H");
  testing::WriteStored7z(path, files);
  ArchiveInput input(Env::Default(), path, SpaceRelease::kAsRead);
  {
    Reader a = NewReader();
    ASSERT_EQ(Differences(ReadEntries(input, a.get()), files), "");
  }
  Reader again = NewReader();
  const std::map<std::string, std::string> second = ReadEntries(input, again.get());
  if (input.Released() == 0) {
    EXPECT_EQ(Differences(second, files), "");
    return;
  }
  EXPECT_EQ(archive_errno(again.get()), EILSEQ);
  ASSERT_EQ(second.count("!"), 1u);
  // Nothing of the zeros came out as a file.
  EXPECT_EQ(second.size(), 1u);
}

// The file cannot be opened: the system's error number, as libarchive's own file reader
// gives it.
TEST(ArchiveInputTest, AMissingFileFailsWithTheSystemsError) {
  TempDir dir;
  ArchiveInput input(Env::Default(), dir.File("missing"), SpaceRelease::kAsRead);
  Reader a = NewReader();
  EXPECT_EQ(input.Open(a.get()), ARCHIVE_FATAL);
  EXPECT_EQ(archive_errno(a.get()), ENOENT);
}

}  // namespace
}  // namespace histconv
