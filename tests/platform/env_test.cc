// The promises of the platform seam (platform/env.h), held against the native environment of
// this build: SystemEnv, on POSIX and on Windows (under Wine in the Windows test
// stage). Cases that Wine cannot show carry "NotUnderWine" in their names and skip
// themselves there; what only one platform promises is in env_posix_test.cc and
// env_windows_test.cc.
#include "platform/env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/error.h"
#include "support/file_bytes.h"
#include "support/archive_fixtures.h"
#include "support/test_env.h"
#include "support/system_view.h"
#include "text/path_style.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::FileFailureOf;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

void Put(StdioFile file, const std::string& text) {
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.get()), text.size());
  ASSERT_EQ(std::fclose(file.release()), 0);
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

fs::path FsPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

class EnvTest : public ::testing::Test {
 protected:
  Env& env = Env::Default();
  TempDir dir;
};

// A move that never replaces: onto a free name it moves (the same bytes under the new name
// only, in plain, Cyrillic and over-long folders); onto a taken name, whether a file, an
// empty file or a folder, it refuses with EEXIST and leaves both as they were; a missing
// source is refused too.
TEST_F(EnvTest, MoveNoReplaceMovesOntoAFreeNameOnly) {
  const std::string longFolder =
      dir.File(std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(80, 'c'));
  for (const std::string& folder : {dir.path(), dir.File("Папка ЁЖ"), longFolder}) {
    SCOPED_TRACE(folder.size());
    env.MakeDirs(folder);
    const std::string part = folder + "/Куст 12.his.part";
    const std::string his = folder + "/Куст 12.his";
    Put(env.CreateNewFile(part), "built");
    env.MoveFileNoReplace(part, his);
    EXPECT_EQ(ReadFileBytes(his), "built");
    EXPECT_FALSE(env.FileExists(part));

    struct Taken {
      const char* what;
      std::string content;   // the file that holds the name; a folder when absent
      bool folder;
    };
    for (const Taken& taken : {Taken{"file", "the user's", false}, Taken{"empty", "", false},
                               Taken{"folder", "", true}}) {
      SCOPED_TRACE(taken.what);
      const std::string name = folder + "/taken-" + taken.what;
      if (taken.folder) {
        env.MakeDirs(name);
      } else {
        Put(env.CreateNewFile(name), taken.content);
      }
      Put(env.CreateOrTruncateFile(part), "second");
      const std::optional<FileError> refused =
          FileFailureOf([&] { env.MoveFileNoReplace(part, name); });
      ASSERT_TRUE(refused);
      EXPECT_TRUE(refused->NameTaken()) << refused->what();
      EXPECT_EQ(ReadFileBytes(part), "second");
      if (taken.folder) {
        EXPECT_TRUE(env.DirExists(name));
      } else {
        EXPECT_EQ(ReadFileBytes(name), taken.content);
      }
    }
    EXPECT_TRUE(env.RemoveFile(part));
    const std::optional<FileError> missing =
        FileFailureOf([&] { env.MoveFileNoReplace(part, folder + "/other.his"); });
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->Missing()) << missing->what();
    EXPECT_FALSE(env.FileExists(folder + "/other.his"));
  }
}

// Every file and folder operation that fails throws FileError: the message names the
// operation and the path as given, then the system's reason in Russian (never the C
// library's English text), and the kind says what a caller may act on. The questions answer
// instead of throwing. Nothing is left in errno for the caller: a stale value changes nothing.
TEST_F(EnvTest, FileAndFolderFailuresNameTheOperationThePathAndTheReason) {
  const std::string missing = dir.File("нет такого");
  const std::string inMissing = missing + "/файл.xml";
  const std::string file = dir.File("файл.his");
  const std::string folder = dir.File("папка");
  WriteFileBytes(file, "x");
  env.MakeDirs(folder);
  using Kind = FileError::Kind;
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string doing;        // the message's start, before ": " and the reason
    std::optional<Kind> kind;   // absent: the platforms differ
  };
  const Case cases[] = {
      {"read a missing file", [&] { env.OpenFileForRead(missing); },
       "не удается открыть " + missing, Kind::kMissing},
      {"create over a file", [&] { env.CreateNewFile(file); }, "не удается создать " + file,
       Kind::kNameTaken},
      {"create in a missing folder", [&] { env.CreateOrTruncateFile(inMissing); },
       "не удается создать " + inMissing, Kind::kMissing},
      {"append in a missing folder", [&] { env.OpenFileForAppend(inMissing); },
       "не удается открыть " + inMissing, Kind::kMissing},
      {"move a missing file", [&] { env.MoveFileReplacing(missing, file); },
       "не удается переместить " + missing + " в " + file, Kind::kMissing},
      {"move onto a taken name", [&] { env.MoveFileNoReplace(file, folder); },
       "не удается переместить " + file + " в " + folder, Kind::kNameTaken},
      {"remove a folder as a file", [&] { env.RemoveFile(folder); },
       "не удается удалить файл " + folder, Kind::kOther},
      {"length of a missing file", [&] { env.FileLength(missing); },
       "не удается узнать размер " + missing, Kind::kMissing},
      {"list a missing folder", [&] { env.ListFiles(missing); },
       "не удается прочитать папку " + missing, Kind::kMissing},
      {"list the folders of a missing folder", [&] { env.ListFolders(missing); },
       "не удается прочитать папку " + missing, Kind::kMissing},
      // Windows names the file it could not make a folder of; POSIX the path as given.
      {"make a folder below a file", [&] { env.MakeDirs(file + "/below"); },
       "не удается создать папку " + file, std::nullopt},
      {"make a unique folder in a missing folder", [&] { env.MakeUniqueDir(missing, "w_"); },
       "не удается создать папку " + missing, Kind::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errno = EEXIST;   // a stale value must not become the reason
    const std::optional<FileError> failure = FileFailureOf(c.call);
    ASSERT_TRUE(failure);
    const std::string what = failure->what();
    EXPECT_EQ(what.rfind(c.doing, 0), 0u) << what;
    EXPECT_EQ(what, what.substr(0, what.size() - failure->reason().size() - 2) + ": " +
                        failure->reason());
    EXPECT_FALSE(failure->reason().empty());
    EXPECT_EQ(failure->reason().find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
        << failure->reason();
    if (c.kind) EXPECT_EQ(failure->kind(), *c.kind) << what;
  }
  // Questions answer.
  EXPECT_FALSE(env.FileExists(missing));
  EXPECT_FALSE(env.DirExists(missing));
  EXPECT_FALSE(env.FileModifiedTime(missing));
  EXPECT_FALSE(env.IsSameFile(missing, file));
  EXPECT_FALSE(env.IsPrivateFolder(missing));
  EXPECT_FALSE(env.RemoveFile(missing));
  env.RemoveTree(missing);
}

// The creation and replacement rules hold in plain, Cyrillic and over-long folders alike
// (Windows' classic limit is 260 characters).
TEST_F(EnvTest, CreateNewNeverReplacesAndMovesReplace) {
  const std::string longFolder =
      dir.File(std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(80, 'c'));
  for (const std::string& folder : {dir.path(), dir.File("Папка ЁЖ"), longFolder}) {
    SCOPED_TRACE(folder.size());
    env.MakeDirs(folder);
    ASSERT_TRUE(env.DirExists(folder));
    const std::string a = folder + "/файл.his";
    const std::string b = folder + "/b.tmp";
    Put(env.CreateNewFile(a), "first");
    const std::optional<FileError> taken = FileFailureOf([&] { env.CreateNewFile(a); });
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->NameTaken());
    EXPECT_EQ(taken->what(), "не удается создать " + a + ": файл уже существует");
    EXPECT_EQ(ReadFileBytes(a), "first");
    EXPECT_EQ(env.FileLength(a), 5u);

    Put(env.CreateOrTruncateFile(b), "second, longer");
    EXPECT_TRUE(env.IsSameFile(a, a));
    EXPECT_FALSE(env.IsSameFile(a, b));
    EXPECT_EQ(env.LinkTarget(a), a);
    env.MoveFileReplacing(b, a);   // over an existing file
    EXPECT_EQ(ReadFileBytes(a), "second, longer");
    EXPECT_FALSE(env.FileExists(b));
    EXPECT_THROW(env.MoveFileReplacing(b, a), Error);

    Put(env.CreateOrTruncateFile(a), "x");
    EXPECT_EQ(ReadFileBytes(a), "x");
    EXPECT_EQ(env.ListFiles(folder), std::vector<std::string>{"файл.his"});
    EXPECT_TRUE(env.RemoveFile(a));
    EXPECT_FALSE(env.RemoveFile(a));
    const std::optional<FileError> missing = FileFailureOf([&] { env.OpenFileForRead(a); });
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->Missing());
    EXPECT_EQ(missing->what(), "не удается открыть " + a + ": " + missing->reason());
    EXPECT_EQ(missing->code(), ENOENT);
    EXPECT_THROW(env.FileLength(a), Error);
  }
  env.RemoveTree(dir.File(std::string(100, 'a')));
  EXPECT_FALSE(env.DirExists(longFolder));
}

// A file being written may be read at the same time (the viewer streams an export that a
// writer may still hold), and a file given to StartWritingOut goes on as written.
TEST_F(EnvTest, ReadersShareAFileWithItsWriter) {
  const std::string path = dir.File("shared.xml");
  StdioFile writer = env.CreateOrTruncateFile(path);
  ASSERT_TRUE(writer);
  const std::string block(1 << 20, 'w');
  ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), writer.get()), block.size());
  ASSERT_EQ(std::fflush(writer.get()), 0);
  env.StartWritingOut(writer.get(), 0, block.size());
  ASSERT_GE(std::fputs("end", writer.get()), 0);
  ASSERT_EQ(std::fflush(writer.get()), 0);
  for (int reader = 0; reader < 2; ++reader) {
    StdioFile in = env.OpenFileForRead(path);
    ASSERT_TRUE(in) << reader;
    env.SeekFile(in.get(), block.size());
    char tail[4] = {};
    EXPECT_EQ(std::fread(tail, 1, sizeof tail, in.get()), 3u);
    EXPECT_EQ(std::string(tail, 3), "end");
  }
  ASSERT_EQ(std::fclose(writer.release()), 0);
  EXPECT_EQ(env.FileLength(path), block.size() + 3);
}

// Offsets and lengths take the full 64 bits: a position cut to 32 bits would land at byte 3
// of the small file, and a length cut to 32 bits would be 1. The large file is sparse on
// the file systems the tests run on.
TEST_F(EnvTest, PositionsAndLengthsBeyondFourGibibytes) {
  constexpr uint64_t k4G = uint64_t{1} << 32;
  const std::string small = dir.File("small");
  WriteFileBytes(small, "abcdefgh");
  StdioFile in = env.OpenFileForRead(small);
  ASSERT_TRUE(in);
  env.SeekFile(in.get(), k4G + 3);
  char c = 0;
  EXPECT_EQ(std::fread(&c, 1, 1, in.get()), 0u) << "read '" << c << "'";
  std::clearerr(in.get());
  env.SeekFile(in.get(), 3);
  EXPECT_EQ(std::fgetc(in.get()), 'd');
  in.reset();

  const std::string large = dir.File("large");
  StdioFile out = env.CreateOrTruncateFile(large);
  ASSERT_TRUE(out);
  env.SeekFile(out.get(), k4G);
  ASSERT_EQ(std::fputc('z', out.get()), 'z');
  ASSERT_EQ(std::fclose(out.release()), 0);
  EXPECT_EQ(env.FileLength(large), k4G + 1);
  in = env.OpenFileForRead(large);
  ASSERT_TRUE(in);
  env.SeekFile(in.get(), k4G);
  EXPECT_EQ(std::fgetc(in.get()), 'z');
  in.reset();
  EXPECT_TRUE(env.RemoveFile(large));
}

// A released range keeps the file's length and reads as zeros, the bytes around it stay, and
// the file takes less disk space; a system that declines leaves the file as it was. The file
// is held open by a reader meanwhile, as an archive being read is. Paths in Cyrillic and
// over-long folders reach the system too; a missing file is refused.
TEST_F(EnvTest, ReleasedSpaceKeepsTheLengthAndReadsAsZeros) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  std::string content(4 * kMiB, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
  const std::string longFolder =
      dir.File(std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(80, 'c'));
  for (const std::string& folder : {dir.path(), dir.File("Папка ЁЖ"), longFolder}) {
    SCOPED_TRACE(folder.size());
    env.MakeDirs(folder);
    const std::string path = folder + "/Куст 12";
    Put(env.CreateOrTruncateFile(path), content);
    StdioFile reader = env.OpenFileForRead(path);
    ASSERT_TRUE(reader);
    const std::optional<uint64_t> before = testing::SystemAllocatedBytes(path);
    const bool released = env.ReleaseFileSpace(path, kMiB, 2 * kMiB);
    // Linux file systems and NTFS give it back; Wine declines.
    if (!testing::UnderWine()) {
      EXPECT_TRUE(released);
    }
    reader.reset();
    EXPECT_EQ(env.FileLength(path), content.size());
    std::string expected = content;
    if (released) {
      std::fill(expected.begin() + kMiB, expected.begin() + 3 * kMiB, '\0');
      const std::optional<uint64_t> after = testing::SystemAllocatedBytes(path);
      // Wine tells no allocation of its own.
      if (before && after && !testing::UnderWine()) {
        EXPECT_LE(*after + 2 * kMiB, *before);
      }
    }
    EXPECT_TRUE(ReadFileBytes(path) == expected) << "released " << released;
    EXPECT_TRUE(env.ReleaseFileSpace(path, kMiB, 0));
  }
  EXPECT_FALSE(env.ReleaseFileSpace(dir.File("missing"), 0, 1));
}

// One file under two names (another spelling, a hard link) is the same file; a copy is not.
TEST_F(EnvTest, SameFileUnderAnyOfItsNames) {
  const std::string a = dir.File("a.his");
  WriteFileBytes(a, "a");
  env.MakeDirs(dir.File("sub"));
  const std::string spelled = dir.path() + "/sub/../a.his";
  const std::string copy = dir.File("copy.his");
  WriteFileBytes(copy, "a");
  const std::string linked = dir.File("linked.his");
  std::error_code ec;
  fs::create_hard_link(FsPath(a), FsPath(linked), ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_TRUE(env.IsSameFile(a, spelled));
  EXPECT_TRUE(env.IsSameFile(a, linked));
  EXPECT_FALSE(env.IsSameFile(a, copy));
  EXPECT_FALSE(env.IsSameFile(dir.File("none"), dir.File("none")));
}

// A link is followed to what it names, but never counts as a file or folder of the folder
// that holds it, is never private, and goes alone when removed.
TEST_F(EnvTest, LinksLeadToTheirTargetsAndGoAlone_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine makes no Windows links";
  const std::string outside = dir.File("outside");
  const std::string target = outside + "/target.xml";
  env.MakeDirs(outside);
  WriteFileBytes(target, "t");
  const std::string tree = dir.File("tree");
  env.MakeDirs(tree);
  const std::string fileLink = tree + "/file.xml";
  const std::string folderLink = tree + "/folder";
  const std::string dangling = tree + "/dangling.xml";
  std::error_code ec;
  fs::create_symlink(FsPath(target), FsPath(fileLink), ec);
  if (!ec) fs::create_directory_symlink(FsPath(outside), FsPath(folderLink), ec);
  if (!ec) fs::create_symlink(FsPath(dir.File("gone.xml")), FsPath(dangling), ec);
  if (ec) GTEST_SKIP() << "no links here: " << ec.message();
  std::string privateFolder = env.MakeUniqueDir(dir.path(), "private_");
  privateFolder.pop_back();
  const std::string privateLink = dir.File("private_link");
  fs::create_directory_symlink(FsPath(privateFolder), FsPath(privateLink), ec);
  ASSERT_FALSE(ec) << ec.message();

  EXPECT_TRUE(env.IsSameFile(env.LinkTarget(fileLink), target));
  EXPECT_NE(env.LinkTarget(fileLink), fileLink);
  EXPECT_TRUE(env.FileExists(fileLink));
  EXPECT_TRUE(env.DirExists(folderLink));
  EXPECT_TRUE(env.ListFiles(tree).empty());
  EXPECT_TRUE(env.ListFolders(tree).empty());
  EXPECT_FALSE(env.IsPrivateFolder(privateLink));

  EXPECT_TRUE(env.RemoveFile(dangling));
  EXPECT_FALSE(fs::is_symlink(FsPath(dangling), ec));
  EXPECT_TRUE(env.RemoveFile(fileLink));
  EXPECT_TRUE(env.FileExists(target));
  WriteFileBytes(tree + "/own.xml", "o");
  env.RemoveTree(tree);
  EXPECT_FALSE(env.DirExists(tree));
  EXPECT_EQ(ReadFileBytes(target), "t");
}

TEST_F(EnvTest, FoldersAreMadeListedAndRemoved) {
  const std::string top = dir.File("верх");
  const std::string deep = top + "/b/c";
  env.MakeDirs(deep);
  env.MakeDirs(deep);   // an existing folder is no error
  EXPECT_TRUE(env.DirExists(deep));
  EXPECT_FALSE(env.FileExists(deep));
  WriteFileBytes(top + "/один.txt", "1");
  WriteFileBytes(top + "/two", "2");
  env.MakeDirs(top + "/папка");
  EXPECT_EQ(Sorted(env.ListFiles(top)), (std::vector<std::string>{"two", "один.txt"}));
  EXPECT_EQ(Sorted(env.ListFolders(top)), (std::vector<std::string>{"b", "папка"}));
  EXPECT_TRUE(env.FileExists(top + "/two"));
  EXPECT_FALSE(env.DirExists(top + "/two"));
  EXPECT_THROW(env.MakeDirs(top + "/two/under a file"), Error);
  EXPECT_THROW(env.ListFiles(dir.File("missing")), Error);
  EXPECT_THROW(env.ListFolders(dir.File("missing")), Error);

  env.RemoveTree(top);
  EXPECT_FALSE(env.DirExists(top));
  env.RemoveTree(top);   // a missing folder is no error
}

TEST_F(EnvTest, RemovalTellsRemovedMissingAndDenied) {
  const std::string file = dir.File("f.his");
  WriteFileBytes(file, "x");
  EXPECT_TRUE(env.RemoveFile(file));
  EXPECT_FALSE(env.FileExists(file));
  EXPECT_FALSE(env.RemoveFile(file));
  EXPECT_FALSE(env.RemoveFile(dir.File("no/such/f.his")));
  const std::string folder = dir.File("folder");
  env.MakeDirs(folder);
  const std::optional<FileError> folderRefused = FileFailureOf([&] { env.RemoveFile(folder); });
  ASSERT_TRUE(folderRefused);
  EXPECT_FALSE(folderRefused->Busy());
  EXPECT_TRUE(env.DirExists(folder));
}

// parent/prefixXXXXXX, new every time, ending with the separator.
TEST_F(EnvTest, UniqueFoldersAreNewAndNamedByTheirPrefix) {
  const std::string start = dir.path() + kPathSeparator + "temp_histconv_";
  std::set<std::string> made;
  for (int i = 0; i < 3; ++i) {
    const std::string folder = env.MakeUniqueDir(dir.path(), "temp_histconv_");
    EXPECT_EQ(folder.rfind(start, 0), 0u) << folder;
    EXPECT_EQ(folder.size(), start.size() + 7) << folder;
    EXPECT_EQ(folder.back(), kPathSeparator);
    EXPECT_TRUE(env.DirExists(folder));
    made.insert(folder.substr(dir.path().size() + 1, folder.size() - dir.path().size() - 2));
  }
  EXPECT_EQ(made.size(), 3u);
  const std::vector<std::string> listed = env.ListFolders(dir.path());
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), made);
  EXPECT_THROW(env.MakeUniqueDir(dir.File("missing"), "x"), Error);
  EXPECT_FALSE(env.IsPrivateFolder(dir.File("missing")));
  WriteFileBytes(dir.File("file"), "x");
  EXPECT_FALSE(env.IsPrivateFolder(dir.File("file")));
}

// Workspaces are private: by permission bits on POSIX, by owner and access list on Windows.
TEST_F(EnvTest, UniqueFoldersArePrivate_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  const std::string made = env.MakeUniqueDir(dir.path(), "temp_histconv_");
  EXPECT_TRUE(env.IsPrivateFolder(made.substr(0, made.size() - 1)));
  EXPECT_FALSE(env.IsPrivateFolder(dir.File("missing")));
}

TEST_F(EnvTest, TemporaryFolderEndsWithASeparator) {
  const std::optional<std::string> temp = env.TempDir();
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp->back(), kPathSeparator);
  EXPECT_TRUE(env.DirExists(*temp));
}

// The free space is what a user without privileges may still write: a file system that keeps
// blocks for the administrator (ext4 keeps 5% by default) has more free blocks than that, and
// unpacking counts on the smaller figure. Others may write while the test runs: the answer
// lies within a margin of what the system says just before and just after.
TEST_F(EnvTest, FreeSpaceIsWhatAUserWithoutPrivilegesMayWrite) {
  constexpr uint64_t kMargin = uint64_t{64} << 20;
  const std::string file = dir.File("f.his");
  WriteFileBytes(file, "x");
  struct Probe {
    std::string path;     // asked of the environment
    std::string folder;   // asked of the system
  };
  std::vector<Probe> probes = {{dir.path(), dir.path()}, {file, dir.path()}};
  if (const std::optional<std::string> temp = env.TempDir()) probes.push_back({*temp, *temp});
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.path);
    const std::optional<uint64_t> before = testing::SystemFreeSpace(p.folder);
    const std::optional<uint64_t> free = env.FreeSpace(p.path);
    const std::optional<uint64_t> after = testing::SystemFreeSpace(p.folder);
    ASSERT_TRUE(before && after);
    ASSERT_TRUE(free.has_value());
    EXPECT_GE(*free + kMargin, std::min(*before, *after));
    EXPECT_LE(*free, std::max(*before, *after) + kMargin);
  }
  EXPECT_EQ(env.FreeSpace(dir.File("no/such/folder/anywhere")), std::nullopt);
}

// Ids come from owner records that anyone may have written: a number outside the range of
// process ids names no process, whatever it would become when cut to that range.
TEST_F(EnvTest, ProcessIdsNameRunningProcessesOnly) {
  const int64_t self = env.ProcessId();
  EXPECT_GT(self, 0);
  EXPECT_TRUE(env.ProcessAlive(self));
  EXPECT_TRUE(env.ProcessAlive(testing::OtherRunningProcessId()));
  for (int64_t id : {int64_t{0}, int64_t{-1}, (int64_t{1} << 32) + self, INT64_MAX}) {
    EXPECT_FALSE(env.ProcessAlive(id)) << id;
  }
}

TEST_F(EnvTest, RandomBytesAreFreshAndFilledToTheEnd) {
  EXPECT_EQ(env.RandomBytes(0), "");
  const std::string a = env.RandomBytes(16);
  const std::string b = env.RandomBytes(16);
  ASSERT_EQ(a.size(), 16u);
  EXPECT_NE(a, b);
  const std::string many = env.RandomBytes(size_t{1} << 20);
  ASSERT_EQ(many.size(), size_t{1} << 20);
  const std::string zeros(32, '\0');
  EXPECT_NE(many.substr(0, 32), zeros);
  EXPECT_NE(many.substr(many.size() - 32), zeros);
}

// A lower bound only: a sleep may always last longer.
TEST_F(EnvTest, SleepLastsAtLeastItsMilliseconds) {
  const auto start = std::chrono::steady_clock::now();
  env.SleepMs(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// Lines end with the platform's line end, a text alone gets none, and the error output and
// notices go to the error output; with no terminal nothing waits.
TEST_F(EnvTest, ConsoleTextsReachTheirOutputsWhole) {
  std::string out, err;
  bool terminal = true;
  {
    testing::RedirectedConsole console(dir.path());
    env.WriteLine("Строка");
    env.Write("a\nb");
    env.WriteLine("");
    env.WriteErrorLine("ошибка");
    env.ShowNotice("notice");
    env.WaitKey();
    terminal = env.ConsoleIsTerminal();
    out = console.Output();
    err = console.ErrorOutput();
  }
  const std::string end = testing::kConsoleLineEnd;
  EXPECT_EQ(out, "Строка" + end + "a\nb" + end);
  EXPECT_EQ(err, "ошибка" + end + "notice" + end);
  EXPECT_FALSE(terminal);
}

// Entries are appended to the file that HISTCONV_TRACE names, one line each; with the
// variable unset or empty nothing is written.
TEST_F(EnvTest, TraceEntriesAreAppendedToTheNamedFile) {
  const std::string trace = dir.File("trace.log");
  const std::optional<std::string> previous = testing::SetProcessVariable("HISTCONV_TRACE", trace);
  env.Trace("first", false);
  env.Trace("two\nlines\r", true);
  testing::SetProcessVariable("HISTCONV_TRACE", "");
  env.Trace("dropped", false);
  testing::SetProcessVariable("HISTCONV_TRACE", std::nullopt);
  env.Trace("dropped", true);
  testing::SetProcessVariable("HISTCONV_TRACE", previous);
  const std::string end = testing::kConsoleLineEnd;
  EXPECT_EQ(ReadFileBytes(trace), "first" + end + "ERROR two\\nlines\\r" + end);
}

// SQLite is handed the long form of a path and opens its file by that name, in a folder
// beyond Windows' classic limit of 260 characters too; a short path stays as it is.
TEST_F(EnvTest, SqliteOpensPathsInTheirLongForm) {
  const std::string deep =
      dir.File(std::string(120, 'd') + "/" + std::string(120, 'e') + "/история");
  env.MakeDirs(deep);
  const std::string shortPath = dir.File("h.his");
  EXPECT_EQ(env.LongPathForm(shortPath), shortPath);
  for (const std::string& path : {shortPath, deep + "/история.his"}) {
    SCOPED_TRACE(path.size());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(env.LongPathForm(path).c_str(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_TRUE(env.FileExists(path));
    EXPECT_GT(env.FileLength(path), 0u);
  }
}

}  // namespace
}  // namespace histconv
