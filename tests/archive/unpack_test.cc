#include "archive/unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/file_bytes.h"
#include "archive/workspace.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::NoiseBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace = dir.path() + "/ws/";
    fs::create_directories(workspace);
  }
  testing::TestEnv env_;
  testing::TempDir dir;
  std::string workspace;
};

TEST_F(UnpackTest, SevenZipAndZipHistoriesUnpackFlatIntoTheWorkspace) {
  const std::pair<const char*, const char*> formats[] = {{"7z", "7z"}, {"zip", "zip"}, {"7z", "zip"}};
  for (const auto& [outer, inner] : formats) {
    SCOPED_TRACE(std::string(outer) + "/" + inner);
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    auto files = testing::HistoryFiles();
    // Folders inside the inner archive are not kept.
    files["deep/er/notes.txt"] = "notes";
    std::string source = testing::MakeHistoryArchive(dir.path(), std::string("ABC_") + outer + inner + ".htr",
                                                     files, outer, inner);
    ASSERT_EQ(UnpackHistoryArchive(env_, source, workspace), 0);
    // The inner archive is gone once unpacked.
    EXPECT_EQ(Names(workspace),
              (std::vector<std::string>{"dump.parhist", "dump.sethist", "dump.xml", "notes.txt"}));
    EXPECT_EQ(ReadFileBytes(workspace + "dump.parhist"), files["dump.parhist"]);
    EXPECT_EQ(ReadFileBytes(workspace + "dump.xml"), files["dump.xml"]);
  }
}

TEST_F(UnpackTest, CyrillicNamesSurviveBothSteps) {
  auto files = testing::HistoryFiles("Скв_1");
  std::string source = testing::MakeHistoryArchive(dir.path(), "Куст 12.htr", files);
  ASSERT_EQ(UnpackHistoryArchive(env_, source, workspace), 0);
  EXPECT_EQ(Names(workspace), (std::vector<std::string>{"Скв_1.parhist", "Скв_1.sethist", "Скв_1.xml"}));
}

TEST_F(UnpackTest, BadArchivesFailWithMinusFour) {
  // Not an archive at all.
  WriteFileBytes(dir.File("text.htr"), "this is not an archive\n");
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("text.htr"), workspace), -4);
  // A real archive cut short: the data cannot be read.
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
  std::string source = testing::MakeHistoryArchive(dir.path(), "CUT.htr", {{"dump.xml", big}});
  std::string data = ReadFileBytes(source);
  WriteFileBytes(source, data.substr(0, data.size() / 2));
  EXPECT_EQ(UnpackHistoryArchive(env_, source, workspace), -4);
  // No file at all.
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("none.htr"), workspace), -4);
  // An empty file is no archive (libarchive alone would read it as one without entries).
  WriteFileBytes(dir.File("EMPTY.htr"), "");
  EXPECT_FALSE(ExtractFlat(env_, dir.File("EMPTY.htr"), workspace));
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("EMPTY.htr"), workspace), -4);
}

TEST_F(UnpackTest, MissingOrBrokenInnerArchiveFailsWithMinusFour) {
  testing::WriteArchive(dir.File("NOINNER.htr"), "zip", {{"OTHER", "x"}, {"dump.xml", "<ormelia/>"}});
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("NOINNER.htr"), workspace), -4);
  // The first step has run: what it unpacked stays.
  EXPECT_TRUE(fs::exists(workspace + "dump.xml"));

  testing::WriteArchive(dir.File("PLAIN.htr"), "zip", {{"PLAIN", "not an archive"}});
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("PLAIN.htr"), workspace), -4);

  // An empty inner archive, beside a dictionary export XML of the outer one.
  testing::WriteArchive(dir.File("EMPTYINNER.htr"), "zip", {{"EMPTYINNER", ""}, {"dump.xml", "<ormelia/>"}});
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("EMPTYINNER.htr"), workspace), -4);

  // An inner archive that is a folder.
  testing::WriteArchive(dir.File("DIRINNER.htr"), "zip", {{"DIRINNER/", "", ArchiveEntry::kDir}});
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("DIRINNER.htr"), workspace), -4);
}

// A renamed history archive lacks the inner archive named after it: the one archive it
// holds stands in, said on the error output and in the trace; with none or several the
// unpacking fails, saying what the archive holds. The name the source bears is taken even
// beside other archives.
TEST_F(UnpackTest, ARenamedHistoryArchiveUnpacksItsOneInnerArchive) {
  const std::string history = testing::ArchiveOfFiles(testing::HistoryFiles());
  const std::string source = dir.File("скв 345.htr");
  const std::string missing = "вложенного архива «скв 345» в архиве нет";
  struct Case {
    const char* what;
    std::vector<ArchiveEntry> outer;
    std::string standIn;   // the inner archive taken, when one stands in
    std::string why;       // the reason of a failure
  };
  const Case cases[] = {
      {"one inner archive", {{"sample", history}}, "sample", ""},
      {"one inner archive beside other files",
       {{"readme.txt", "notes"}, {"sub/sample.7z", history}}, "sample.7z", ""},
      {"the named one beside another", {{"скв 345", history}, {"other", history}}, "", ""},
      {"several",
       {{"b", history}, {"a", testing::ArchiveOfFiles({{"x", "y"}}, "zip")}, {"c.txt", "c"}}, "",
       missing + " (вероятно, архив переименован), а вложенных архивов в нем несколько, и какой "
                 "из них взять, неизвестно; в архиве: «a» (архив), «b» (архив), «c.txt»"},
      {"none", {{"dump.xml", "<ormelia/>"}, {"readme.txt", "notes"}}, "",
       missing + " (вероятно, архив переименован), и другого вложенного архива в нем тоже нет; "
                 "в архиве: «dump.xml», «readme.txt»"},
      {"no file at all", {{"folder/", "", ArchiveEntry::kDir}}, "",
       missing + ": в архиве нет ни одного файла"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    testing::WriteArchive(source, "7zip", c.outer);
    testing::TestEnv env;
    Failure why;
    const int result = UnpackHistoryArchive(env, source, workspace, SpaceCheck::kNone, &why);
    EXPECT_EQ(why.cause, c.why);
    if (!c.why.empty()) {
      EXPECT_EQ(result, -4);
      EXPECT_TRUE(env.error_lines.empty());
      continue;
    }
    ASSERT_EQ(result, 0);
    for (const auto& [name, content] : testing::HistoryFiles()) {
      EXPECT_EQ(ReadFileBytes(workspace + name), content) << name;
    }
    if (c.standIn.empty()) {
      EXPECT_TRUE(env.error_lines.empty());
      continue;
    }
    const std::string line = "Вложенного архива «скв 345» в архиве " + source +
                             " нет (вероятно, архив переименован): распаковывается единственный "
                             "вложенный архив «" + c.standIn + "»";
    EXPECT_EQ(env.error_lines, std::vector<std::string>{line});
    EXPECT_EQ(env.traces, std::vector<std::string>{line});
    // The stand-in goes once unpacked, as the named one does.
    EXPECT_FALSE(fs::exists(workspace + c.standIn));
  }
}

// A long listing names the first twenty files and counts them all.
TEST_F(UnpackTest, ARenamedArchiveOfManyFilesListsTwentyOfThem) {
  std::vector<ArchiveEntry> outer;
  for (int i = 10; i < 35; ++i) outer.push_back({"f" + std::to_string(i) + ".txt", "x"});
  testing::WriteArchive(dir.File("R.htr"), "zip", outer);
  Failure why;
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("R.htr"), workspace, SpaceCheck::kNone, &why), -4);
  std::string listing;
  for (int i = 10; i < 30; ++i) listing += (listing.empty() ? "«f" : ", «f") + std::to_string(i) + ".txt»";
  const std::string tail = "в архиве: " + listing + " и другие, всего 25";
  ASSERT_GE(why.cause.size(), tail.size());
  EXPECT_EQ(why.cause.substr(why.cause.size() - tail.size()), tail);
}

TEST_F(UnpackTest, HostileEntryNamesLandFlatInsideTheWorkspace) {
  const std::string inner = dir.File("inner.zip");
  testing::WriteArchive(inner, "zip",
                        {{"../evil1.txt", "1"},
                         {"/tmp/abs/evil2.txt", "2"},
                         {"a/../../evil3.txt", "3"},
                         {"..\\..\\evil4.txt", "4"},
                         {"..", "dots"},
                         {"./", "", ArchiveEntry::kDir},
                         {"sub/", "", ArchiveEntry::kDir},
                         {"sub/dump.xml", "<ormelia/>"}});
  std::string data = ReadFileBytes(inner);
  testing::WriteArchive(dir.File("H.htr"), "pax", {{"../../H", data}});
  ASSERT_EQ(UnpackHistoryArchive(env_, dir.File("H.htr"), workspace), 0);
  EXPECT_EQ(Names(workspace),
            (std::vector<std::string>{"dump.xml", "evil1.txt", "evil2.txt", "evil3.txt", "evil4.txt"}));
  EXPECT_EQ(ReadFileBytes(workspace + "evil4.txt"), "4");
  // Nothing beside or above the workspace.
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"H.htr", "inner.zip", "ws"}));
  EXPECT_FALSE(fs::exists("/tmp/abs/evil2.txt"));
}

TEST_F(UnpackTest, LinksAndSpecialEntriesAreSkipped) {
  WriteFileBytes(dir.File("secret.txt"), "secret");
  testing::WriteArchive(dir.File("L.htr"), "pax",
                        {{"link.xml", dir.File("secret.txt"), ArchiveEntry::kSymlink},
                         {"up", "..", ArchiveEntry::kSymlink},
                         {"data.txt", "data"},
                         {"hard.txt", "data.txt", ArchiveEntry::kHardlink},
                         {"pipe", "", ArchiveEntry::kFifo},
                         {"L", ""}});
  ASSERT_TRUE(ExtractFlat(env_, dir.File("L.htr"), workspace));
  EXPECT_EQ(Names(workspace), (std::vector<std::string>{"L", "data.txt"}));
  for (const auto& e : fs::directory_iterator(workspace)) EXPECT_TRUE(e.is_regular_file() && !e.is_symlink());
}

TEST_F(UnpackTest, LaterFilesReplaceEarlierOnesOfTheSameName) {
  // The outer archive holds an old dump.xml; the inner one replaces it, and a file named
  // like the inner archive itself replaces that one once it has been read.
  const std::string inner = dir.File("inner.zip");
  testing::WriteArchive(inner, "zip", {{"dump.xml", "new"}, {"R", "last"}});
  testing::WriteArchive(dir.File("R.htr"), "zip", {{"dump.xml", "old"}, {"R", ReadFileBytes(inner)}});
  ASSERT_EQ(UnpackHistoryArchive(env_, dir.File("R.htr"), workspace), 0);
  EXPECT_EQ(ReadFileBytes(workspace + "dump.xml"), "new");
  EXPECT_EQ(ReadFileBytes(workspace + "R"), "last");
  EXPECT_EQ(Names(workspace), (std::vector<std::string>{"R", "dump.xml"}));
}

// The inner archive goes once its files are out, unless one of them took its name, or its
// name is one the building looks for (it then stays where it would be found); an archive
// unpacked alone stays unless asked.
TEST_F(UnpackTest, TheInnerArchiveGoesOnceUnpacked) {
  struct Case {
    const char* source;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"S.htr", {"dump.parhist", "dump.sethist", "dump.xml"}},
      {"S.2024.htr", {"dump.parhist", "dump.sethist", "dump.xml"}},
      {"dump.xml.htr", {"dump.parhist", "dump.sethist", "dump.xml"}},   // replaced by its own entry
      {"S.XML.htr", {"S.XML", "dump.parhist", "dump.sethist", "dump.xml"}},
      {"S.parhist.htr", {"S.parhist", "dump.parhist", "dump.sethist", "dump.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    const std::string source = testing::MakeHistoryArchive(dir.path(), c.source, testing::HistoryFiles());
    ASSERT_EQ(UnpackHistoryArchive(env_, source, workspace), 0);
    EXPECT_EQ(Names(workspace), c.left);
    EXPECT_EQ(ReadFileBytes(workspace + "dump.xml"), testing::HistoryFiles()["dump.xml"]);
  }
  const std::string archive = dir.File("A.zip");
  testing::WriteArchive(archive, "zip", {{"a.txt", "a"}});
  ASSERT_TRUE(ExtractFlat(env_, archive, workspace));
  EXPECT_TRUE(fs::exists(archive));
  ASSERT_TRUE(ExtractFlat(env_, archive, workspace, SpaceCheck::kNone, nullptr, nullptr,
                          ArchiveAfter::kRemoved));
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_EQ(ReadFileBytes(workspace + "a.txt"), "a");
}

TEST_F(UnpackTest, TheWorkspaceOwnerRecordIsNeverOverwritten) {
  WriteFileBytes(workspace + std::string(kOwnerFileName), "4242\n");
  testing::WriteArchive(dir.File("O.htr"), "zip",
                        {{std::string(kOwnerFileName), "1\n"}, {"x/" + std::string(kPartialFileName), "p"}});
  ASSERT_TRUE(ExtractFlat(env_, dir.File("O.htr"), workspace));
  EXPECT_EQ(ReadFileBytes(workspace + std::string(kOwnerFileName)), "4242\n");
  EXPECT_FALSE(fs::exists(workspace + std::string(kPartialFileName)));
}

// Unpacking stops, and says why, before the free space of the temporary folder would fall
// below the reserve; nothing of the entry stays. With the space unknown it goes on.
TEST_F(UnpackTest, StopsBeforeTheTemporaryFolderIsFull) {
  const std::string zeros(2 << 20, '\0');
  testing::WriteArchive(dir.File("Z.zip"), "zip", {{"dump.parhist", zeros}});
  struct Case {
    std::optional<uint64_t> free;
    bool unpacks;
  };
  const Case cases[] = {
      {kUnpackReserve + (1 << 20), false},
      {kUnpackReserve + (3 << 20), true},
      {std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free ? std::to_string(*c.free) : "unknown");
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    testing::TestEnv env;
    env.free_space = c.free;
    Failure why;
    EXPECT_EQ(ExtractFlat(env, dir.File("Z.zip"), workspace, SpaceCheck::kKeepReserve, &why),
              c.unpacks);
    if (c.unpacks) {
      EXPECT_EQ(Names(workspace), std::vector<std::string>{"dump.parhist"});
      EXPECT_EQ(why.cause, "");
    } else {
      EXPECT_TRUE(Names(workspace).empty());
      EXPECT_EQ(why.cause, "распаковка остановлена на dump.parhist: свободного места в " + dir.path() +
                         " осталось бы меньше 64 МиБ");
    }
  }
}

// A file whose announced length the folder cannot hold ends the unpacking before any of it
// is written: with 7-Zip's layers, whose headers give every length, a full disk is told at
// the first file it cannot take, not after writing up to the reserve.
TEST_F(UnpackTest, AnAnnouncedFileTooLargeForTheFolderIsNeverBegun) {
  // Counts the files the unpacking creates.
  struct CountingEnv : testing::TestEnv {
    StdioFile CreateOrTruncateFile(const std::string& path) override {
      ++created;
      return testing::TestEnv::CreateOrTruncateFile(path);
    }
    int created = 0;
  };
  auto files = testing::HistoryFiles();
  files["dump.parhist"] = std::string(2 << 20, '\0');
  const std::string source = testing::MakeHistoryArchive(dir.path(), "S.htr", files);
  struct Case {
    uint64_t free;
    int result;
    int created;   // files begun: the inner archive, then the inner archive's files in order
  };
  const Case cases[] = {
      {kUnpackReserve + (1 << 20), -4, 1},   // the inner archive fits, the parameter history not
      {kUnpackReserve + (3 << 20), 0, 4},
      {kUnpackReserve, -4, 0},               // not even the inner archive fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    CountingEnv env;
    env.free_space = c.free;
    Failure why;
    EXPECT_EQ(UnpackHistoryArchive(env, source, workspace, SpaceCheck::kKeepReserve, &why), c.result);
    EXPECT_EQ(env.created, c.created);
    if (c.result == 0) continue;
    EXPECT_EQ(why.cause, "распаковка остановлена на " + std::string(c.created == 0 ? "S" : "dump.parhist") +
                       ": свободного места в " + dir.path() + " осталось бы меньше 64 МиБ");
    for (const std::string& name : Names(workspace)) EXPECT_NE(name, "dump.parhist");
  }
}

// The free space is asked again after each stretch of a long file; in between, what was
// written since counts as used, but not what was written before the last measure.
TEST_F(UnpackTest, ALongFileIsMeasuredAgainAsItIsWritten) {
  testing::WriteArchive(dir.File("L.zip"), "zip", {{"dump.parhist", std::string(12 << 20, '\0')}});
  // Room for the whole file when its announced length is checked; then, as it is written,
  // room for less than all of it at each measure (as when other files go meanwhile).
  struct ShrinkingEnv : testing::TestEnv {
    std::optional<uint64_t> FreeSpace(const std::string&) override {
      return kUnpackReserve + (asked++ == 0 ? (13 << 20) : (9 << 20));
    }
    int asked = 0;
  } env;
  Failure why;
  EXPECT_TRUE(ExtractFlat(env, dir.File("L.zip"), workspace, SpaceCheck::kKeepReserve, &why)) << why.cause;
  EXPECT_EQ(fs::file_size(workspace + "dump.parhist"), uint64_t{12} << 20);
  EXPECT_EQ(env.asked, 3);
}

// Both steps of a history archive stop before the folder is full: the inner archive as it
// comes out of the source, and the files as they come out of the inner archive.
TEST_F(UnpackTest, BothStepsStopBeforeTheTemporaryFolderIsFull) {
  struct Case {
    const char* what;
    std::string parhist;   // the largest file
    std::string stoppedAt;
  };
  const Case cases[] = {
      {"a large inner archive", NoiseBytes(512 << 10), "BIG"},
      {"a large file in a small inner archive", std::string(512 << 10, '\0'), "dump.parhist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    auto files = testing::HistoryFiles();
    files["dump.parhist"] = c.parhist;
    const std::string source = testing::MakeHistoryArchive(dir.path(), "BIG.htr", files, "zip", "zip");
    testing::TestEnv env;
    env.free_space = kUnpackReserve + (256 << 10);
    Failure why;
    EXPECT_EQ(UnpackHistoryArchive(env, source, workspace, SpaceCheck::kKeepReserve, &why), -4);
    EXPECT_EQ(why.cause.rfind("распаковка остановлена на " + c.stoppedAt + ": ", 0), 0u) << why.cause;
  }
}

// The inner archive, a temporary copy that goes afterwards, gives its space back as it is
// read; the user's own archive never does, nor an inner archive that is kept (a source
// "H.xml.htr"). The files come out whole either way.
TEST_F(UnpackTest, OnlyTheInnerArchiveThatGoesGivesItsSpaceBack) {
  struct ReleaseRecordingEnv : testing::TestEnv {
    bool ReleaseFileSpace(const std::string& path, uint64_t offset, uint64_t length) override {
      const bool done = testing::TestEnv::ReleaseFileSpace(path, offset, length);
      released[path] += done ? length : 0;
      return done;
    }
    std::map<std::string, uint64_t> released;   // by path: the bytes given back (0: asked)
  };
  struct Case {
    const char* source;
    const char* inner;
    bool gives_back;
  };
  const Case cases[] = {{"S.htr", "S", true}, {"H.xml.htr", "H.xml", false}};
  auto files = testing::HistoryFiles();
  files["dump.parhist"] = NoiseBytes(3 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    const std::string source = testing::MakeHistoryArchive(dir.path(), c.source, files, "zip");
    const std::string sourceBytes = ReadFileBytes(source);
    ReleaseRecordingEnv env;
    Failure why;
    ASSERT_EQ(UnpackHistoryArchive(env, source, workspace, SpaceCheck::kKeepReserve, &why), 0)
        << why.cause;
    for (const auto& [name, content] : files) {
      EXPECT_TRUE(ReadFileBytes(workspace + name) == content) << name;
    }
    EXPECT_TRUE(ReadFileBytes(source) == sourceBytes);
    if (c.gives_back) {
      ASSERT_EQ(env.released.size(), 1u);
      EXPECT_EQ(env.released.begin()->first, workspace + c.inner);
      // Wine gives no space back.
      if (!testing::UnderWine()) {
        EXPECT_GE(env.released.begin()->second, uint64_t{1} << 20);
      }
    } else {
      EXPECT_TRUE(env.released.empty());
      EXPECT_TRUE(fs::exists(workspace + c.inner));
    }
  }
}

// A temporary folder of a fixed capacity on a file system of its own: its free space is
// the capacity less what the files in it take, less the space they gave back, so it follows
// the unpacking's writes and the archive's giving back. The lowest free space it ever had is
// kept: between two calls of the unpacking the writes only take space, so the lowest point
// comes right before a call that may give some back, or at the end (lowest() then). Bytes
// still in a write buffer count once they reach the file.
class SmallFolderEnv : public testing::TestEnv {
 public:
  SmallFolderEnv(std::string folder, uint64_t capacity)
      : folder_(std::move(folder)), capacity_(static_cast<int64_t>(capacity)) {}

  std::optional<uint64_t> FreeSpace(const std::string&) override {
    return static_cast<uint64_t>(std::max<int64_t>(Watch(), 0));
  }
  bool ReleaseFileSpace(const std::string& path, uint64_t, uint64_t length) override {
    Watch();
    given_[NameOf(path)] += length;
    released[NameOf(path)] += length;
    return true;
  }
  bool RemoveFile(const std::string& path) override {
    Watch();
    given_.erase(NameOf(path));
    return testing::TestEnv::RemoveFile(path);
  }
  void MoveFileReplacing(const std::string& from, const std::string& to) override {
    Watch();
    const uint64_t given = given_[NameOf(from)];
    given_.erase(NameOf(from));
    testing::TestEnv::MoveFileReplacing(from, to);
    given_[NameOf(to)] = given;
  }
  StdioFile CreateOrTruncateFile(const std::string& path) override {
    Watch();
    given_.erase(NameOf(path));
    return testing::TestEnv::CreateOrTruncateFile(path);
  }

  // The lowest free space so far (below 0: the disk would have been full).
  int64_t lowest() { return std::min(lowest_, Free()); }
  std::map<std::string, uint64_t> released;   // by file name: all the space it gave back

 private:
  static std::string NameOf(const std::string& path) { return fs::path(path).filename().string(); }
  int64_t Free() {
    int64_t used = 0;
    for (const auto& e : fs::directory_iterator(folder_)) {
      if (!e.is_regular_file()) continue;
      const std::string name = e.path().filename().string();
      used += static_cast<int64_t>(e.file_size()) - static_cast<int64_t>(given_[name]);
    }
    return capacity_ - used;
  }
  int64_t Watch() {
    lowest_ = std::min(lowest_, Free());
    return Free();
  }

  const std::string folder_;
  const int64_t capacity_;
  std::map<std::string, uint64_t> given_;   // by file name: the space it has given back now
  int64_t lowest_ = std::numeric_limits<int64_t>::max();
};

using Files = std::vector<std::pair<std::string, std::string>>;

// The inner archive in the layouts that archivers write, unpacked into a folder whose free
// space follows the writes and what the archive gives back. Whatever the room, no write
// takes the free space below the reserve: a room for the archive and every file unpacks,
// and gets all the archive back but its last 2 MiB, even where the unpacking passes over a
// file or goes from one BCJ2 folder to the next; a room 1 MiB short of the files alone
// stops with the low-space line, the inner archive itself when it takes the room first.
// The parameter history packs into next to nothing: the space of the files after it, or
// of a file passed over, cannot come back while it is written.
TEST_F(UnpackTest, NoLayoutTakesTheFreeSpaceBelowTheReserve) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  struct Layout {
    const char* what;
    // Writes the inner archive at folder/name; false when it cannot be made here (no 7zz).
    std::function<bool(const std::string& folder, const std::string& name, const Files&)> make;
    bool passOverFirst = false;   // a first file of a name the workspace keeps for itself
  };
  const auto stored = [](const std::string& folder, const std::string& name, const Files& files) {
    testing::WriteStored7z(folder + "/" + name, files);
    return true;
  };
  const auto with7zz = [](const char* switches) {
    return [switches](const std::string& folder, const std::string& name, const Files& files) {
      return testing::Write7zz(folder, name, switches, files);
    };
  };
  const Layout layouts[] = {
      {"libarchive's solid LZMA",
       [](const std::string& folder, const std::string& name, const Files& files) {
         std::vector<ArchiveEntry> entries;
         for (const auto& [file, content] : files) entries.push_back({file, content});
         testing::WriteArchive(folder + "/" + name, "7zip", entries);
         return true;
       }},
      {"7zz solid LZMA2, packed header", with7zz("-mx=1")},
      {"stored, a folder a file", stored},
      {"7zz LZMA2, a folder a file", with7zz("-mx=1 -ms=off")},
      {"7zz BCJ2, a folder a file", with7zz("-m0=BCJ2 -m1=COPY -m2=COPY -m3=LZMA -ms=off")},
      {"stored, a folder a file, the first file passed over", stored, true},
      {"7zz LZMA2, a folder a file, the first file passed over", with7zz("-mx=1 -ms=off"), true},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    Files files;
    if (layout.passOverFirst) files.emplace_back(std::string(kOwnerFileName), NoiseBytes(4 * kMiB, 1));
    files.emplace_back("dump.xml", NoiseBytes(40000, 2));
    files.emplace_back("dump.parhist", std::string(12 * kMiB, '\0'));
    files.emplace_back("dump.sethist", NoiseBytes(6 * kMiB, 3));
    testing::TempDir made;
    if (!layout.make(made.path(), "S", files)) {
      std::printf("  [ skipped ] %s: no 7zz to run here\n", layout.what);
      continue;
    }
    const std::string innerBytes = ReadFileBytes(made.File("S"));
    const uint64_t inner = innerBytes.size();
    testing::WriteArchive(dir.File("S.htr"), "zip", {{"S", innerBytes}});
    uint64_t unpacked = 0;
    for (const auto& [name, content] : files) unpacked += content.size();
    if (layout.passOverFirst) unpacked -= files.front().second.size();

    struct Room {
      uint64_t capacity;
      bool unpacks;
    };
    for (const Room& room : {Room{kUnpackReserve + inner + unpacked + kMiB, true},
                             Room{kUnpackReserve + unpacked - kMiB, false}}) {
      SCOPED_TRACE(room.capacity - kUnpackReserve);
      fs::remove_all(workspace);
      fs::create_directories(workspace);
      SmallFolderEnv env(workspace, room.capacity);
      Failure why;
      const int result = UnpackHistoryArchive(env, dir.File("S.htr"), workspace,
                                              SpaceCheck::kKeepReserve, &why);
      EXPECT_GE(env.lowest(), static_cast<int64_t>(kUnpackReserve));
      if (room.unpacks) {
        ASSERT_EQ(result, 0) << why.cause;
        EXPECT_EQ(Names(workspace), (std::vector<std::string>{"dump.parhist", "dump.sethist", "dump.xml"}));
        EXPECT_TRUE(ReadFileBytes(workspace + "dump.sethist") == files.back().second);
        EXPECT_GE(env.released["S"] + 2 * kMiB, inner);
      } else {
        EXPECT_EQ(result, -4);
        const std::string tail = ": свободного места в " + dir.path() + " осталось бы меньше 64 МиБ";
        const std::string head = "распаковка остановлена на ";
        ASSERT_TRUE(why.cause.rfind(head, 0) == 0 && why.cause.size() > head.size() + tail.size() &&
                    why.cause.compare(why.cause.size() - tail.size(), tail.size(), tail) == 0)
            << why.cause;
        const std::string stoppedAt = why.cause.substr(head.size(), why.cause.size() - head.size() - tail.size());
        EXPECT_TRUE(stoppedAt == "S" || stoppedAt == "dump.parhist" || stoppedAt == "dump.sethist")
            << stoppedAt;
        EXPECT_FALSE(fs::exists(workspace + stoppedAt));
      }
    }
  }
}

// What the archive has given back counts as free once it is back: a folder with room for
// the archive and its larger file, and 2 MiB to spare, takes both files out of an archive
// that gives back, and not out of one that is kept.
TEST_F(UnpackTest, WhatTheArchiveHasGivenBackCountsAsFree) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  const Files files = {{"dump.parhist", NoiseBytes(3 * kMiB, 1)}, {"dump.sethist", NoiseBytes(3 * kMiB, 2)}};
  struct Case {
    ArchiveAfter after;
    bool unpacks;
  };
  for (const Case& c : {Case{ArchiveAfter::kRemoved, true}, Case{ArchiveAfter::kKept, false}}) {
    SCOPED_TRACE(c.unpacks);
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    const std::string inner = workspace + "S";
    testing::WriteStored7z(inner, files);
    SmallFolderEnv env(workspace, kUnpackReserve + fs::file_size(inner) + 5 * kMiB);
    Failure why;
    EXPECT_EQ(ExtractFlat(env, inner, workspace, SpaceCheck::kKeepReserve, &why, nullptr, c.after),
              c.unpacks)
        << why.cause;
    EXPECT_GE(env.lowest(), static_cast<int64_t>(kUnpackReserve));
    if (c.unpacks) {
      EXPECT_TRUE(ReadFileBytes(workspace + "dump.sethist") == files[1].second);
    } else {
      EXPECT_EQ(why.cause, "распаковка остановлена на dump.sethist: свободного места в " + dir.path() +
                         " осталось бы меньше 64 МиБ");
    }
  }
}

// A watcher's own files in the folder (the database built ahead) count as free: unpacking
// alone would not have used that space yet.
TEST_F(UnpackTest, WhatTheWatcherHoldsCountsAsFree) {
  struct Holder : EntryWatcher {
    bool Begin(const std::string&, std::optional<uint64_t>) override { return true; }
    void Data(const char*, size_t) override {}
    void Done(const std::string&) override {}
    uint64_t HeldBytes() override { return uint64_t{2} << 20; }
  } holder;
  testing::WriteArchive(dir.File("Z.zip"), "zip", {{"dump.parhist", std::string(2 << 20, '\0')}});
  testing::TestEnv env;
  env.free_space = kUnpackReserve + (1 << 20);
  Failure why;
  EXPECT_FALSE(ExtractFlat(env, dir.File("Z.zip"), workspace, SpaceCheck::kKeepReserve, &why));
  EXPECT_TRUE(ExtractFlat(env, dir.File("Z.zip"), workspace, SpaceCheck::kKeepReserve, &why, &holder)) << why.cause;
}

TEST_F(UnpackTest, FailuresSayWhy) {
  Failure why;
  WriteFileBytes(dir.File("text.htr"), "not an archive");
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("text.htr"), workspace, SpaceCheck::kNone, &why), -4);
  EXPECT_EQ(why.cause, "не удается открыть архив " + dir.File("text.htr") +
                     ": неизвестный формат архива, файл не является архивом");
  // An inner archive that is none, named by the source that holds it (its workspace goes).
  testing::WriteArchive(dir.File("PLAIN.htr"), "zip", {{"PLAIN", "not an archive"}});
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("PLAIN.htr"), workspace, SpaceCheck::kNone, &why), -4);
  EXPECT_EQ(why.cause, "не удается открыть архив «PLAIN» из " + dir.File("PLAIN.htr") +
                     ": неизвестный формат архива, файл не является архивом");
  // An archive cut short: damage, named by the archive's path.
  testing::WriteArchive(dir.File("CUT.htr"), "7zip", {{"CUT", std::string(100000, 'x')}});
  const std::string whole = ReadFileBytes(dir.File("CUT.htr"));
  WriteFileBytes(dir.File("CUT.htr"), whole.substr(0, whole.size() / 2));
  EXPECT_EQ(UnpackHistoryArchive(env_, dir.File("CUT.htr"), workspace, SpaceCheck::kNone, &why), -4);
  EXPECT_EQ(why.cause.rfind("не удается прочитать архив " + dir.File("CUT.htr") + ": архив поврежден", 0),
            0u)
      << why.cause;
}

}  // namespace
}  // namespace histconv
