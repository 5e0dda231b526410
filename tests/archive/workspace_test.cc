#include "archive/workspace.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "support/windows_headers.h"
#endif

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/error.h"
#include "support/archive_fixtures.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Lets others into a folder: group permission bits on POSIX, an entry for everyone in the
// access list on Windows.
void Share(const std::string& path) {
#ifdef _WIN32
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &acl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPLICIT_ACCESS_A everyone{};
  everyone.grfAccessPermissions = GENERIC_READ;
  everyone.grfAccessMode = GRANT_ACCESS;
  everyone.grfInheritance = NO_INHERITANCE;
  everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  everyone.Trustee.ptstrName = const_cast<char*>("EVERYONE");
  PACL shared = nullptr;
  ASSERT_EQ(::SetEntriesInAclA(1, &everyone, acl, &shared), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, shared, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(shared);
  ::LocalFree(descriptor);
#else
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif
}

// Runs of other processes: each env has its own process id, alive or not as a test says.
class RunEnv : public testing::TestEnv {
 public:
  RunEnv(int64_t pid, std::set<int64_t>* alive) : pid_(pid), alive_(alive) {}
  int64_t ProcessId() override { return pid_; }
  bool ProcessAlive(int64_t pid) override { return alive_->count(pid) > 0; }

 private:
  int64_t pid_;
  std::set<int64_t>* alive_;
};

class WorkspaceTest : public ::testing::Test {
 protected:
  std::string TempPath() const { return dir.File("temp_histconv"); }
  std::vector<std::string> Workspaces() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A leftover as an earlier run would have left it.
  std::string Leftover(const std::string& name, const std::string& owner, bool shared = false) {
    std::string path = dir.File(name);
    fs::create_directory(path);
    if (!owner.empty()) WriteFileBytes(path + "/" + std::string(kOwnerFileName), owner);
    WriteFileBytes(path + "/dump.xml", "<ormelia/>");
#ifndef _WIN32
    fs::permissions(path, fs::perms::owner_all);
#endif
    if (shared) Share(path);
    return path;
  }
  testing::TempDir dir;
  std::set<int64_t> alive;
};

TEST_F(WorkspaceTest, NewWorkspaceIsEmptyAndOwned) {
  RunEnv env(4711, &alive);
  std::string ws = createTempFolderForImport(env, TempPath());
  ASSERT_EQ(ws.back(), kPathSeparator);
  std::string name = fs::path(ws.substr(0, ws.size() - 1)).filename().string();
  EXPECT_EQ(name.rfind("temp_histconv_", 0), 0u) << name;
  EXPECT_EQ(fs::path(ws).parent_path().parent_path(), fs::path(dir.path()));
  EXPECT_EQ(env.ListFiles(ws), (std::vector<std::string>{std::string(kOwnerFileName)}));
  EXPECT_EQ(ReadFileBytes(ws + std::string(kOwnerFileName)), "4711\n");
  deleteTempFileForImport(env, ws);
  EXPECT_FALSE(fs::exists(ws));
  deleteTempFileForImport(env, ws);   // a missing workspace is no error
}

// Privacy is shown by the permission bits on POSIX and by the access list on Windows, which
// wine does not keep.
TEST_F(WorkspaceTest, NewWorkspaceIsPrivate_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  RunEnv env(4711, &alive);
  std::string ws = createTempFolderForImport(env, TempPath());
  EXPECT_TRUE(env.IsPrivateFolder(ws.substr(0, ws.size() - 1)));
#ifndef _WIN32
  EXPECT_EQ(fs::status(ws).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

TEST_F(WorkspaceTest, RunsAtTheSameTimeGetTheirOwnWorkspaces) {
  alive = {1001, 1002};
  RunEnv a(1001, &alive), b(1002, &alive);
  std::string wsA = createTempFolderForImport(a, TempPath());
  WriteFileBytes(wsA + "dump.xml", "A");
  std::string wsB = createTempFolderForImport(b, TempPath());
  EXPECT_NE(wsA, wsB);
  EXPECT_EQ(ReadFileBytes(wsA + "dump.xml"), "A");    // b's start left a's workspace alone
  EXPECT_EQ(getRealImportXmlFileName(b, wsB), std::nullopt);
}

// When a run has ended, the next run removes what it left; the sweep takes only folders
// shown private, which needs access lists on Windows.
TEST_F(WorkspaceTest, WorkspaceOfAnEndedRunGoesWithTheNextRun_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  alive = {1001, 1002};
  RunEnv a(1001, &alive), b(1002, &alive);
  std::string wsA = createTempFolderForImport(a, TempPath());
  std::string wsB = createTempFolderForImport(b, TempPath());
  alive.erase(1001);
  RunEnv c(1003, &alive);
  std::string wsC = createTempFolderForImport(c, TempPath());
  EXPECT_FALSE(fs::exists(wsA));
  EXPECT_TRUE(fs::exists(wsB));
  EXPECT_TRUE(fs::exists(wsC));
}

TEST_F(WorkspaceTest, OnlyLeftoversOfFinishedRunsGo_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  alive = {77};
  std::string finished = Leftover("temp_histconv_aaaaaa", "12\n");
  std::string running = Leftover("temp_histconv_bbbbbb", "77\n");
  std::string mine = Leftover("temp_histconv_cccccc", "500\n");       // this process's own id
  std::string noOwner = Leftover("temp_histconv_dddddd", "");         // being made right now
  std::string garbled = Leftover("temp_histconv_eeeeee", "12x\n");
  std::string empty = Leftover("temp_histconv_ffffff", "\n");
  std::string shared = Leftover("temp_histconv_gggggg", "12\n", /*shared=*/true);
  std::string otherName = Leftover("temp_histconv_toolong", "12\n");
  std::string shortName = Leftover("temp_histconv_short", "12\n");
  std::string otherStem = Leftover("temp_histconvXaaaaaa", "12\n");
  std::string unrelated = Leftover("mydata_aaaaaa", "12\n");
  // Records no run of this tool writes: no process id, however they parse.
  std::string zero = Leftover("temp_histconv_hhhhhh", "0\n");
  std::string negative = Leftover("temp_histconv_iiiiii", "-12\n");
  std::string tooLong = Leftover("temp_histconv_jjjjjj", "0000000000000000012\n");
  // A record with a Windows line end is still the record of an ended run.
  std::string finishedCrLf = Leftover("temp_histconv_kkkkkk", "12\r\n");

  RunEnv env(500, &alive);
  RemoveFinishedWorkspaces(env, TempPath());
  EXPECT_FALSE(fs::exists(finished));
  EXPECT_FALSE(fs::exists(finishedCrLf));
  for (const auto& kept : {running, mine, noOwner, garbled, empty, shared, otherName, shortName, otherStem,
                           unrelated, zero, negative, tooLong}) {
    EXPECT_TRUE(fs::exists(kept + "/dump.xml")) << kept;
  }
}

// An owner record is a file of the run that made the workspace: a link named like one
// proves nothing, whatever it points at.
TEST_F(WorkspaceTest, AnOwnerRecordThatIsALinkKeepsTheWorkspace_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine makes no Windows links";
  std::string linked = Leftover("temp_histconv_aaaaaa", "");
  WriteFileBytes(dir.File("record"), "12\n");
  std::error_code ec;
  fs::create_symlink(dir.File("record"), linked + "/" + std::string(kOwnerFileName), ec);
  if (ec) GTEST_SKIP() << "no right to make links here: " << ec.message();
  RunEnv env(500, &alive);
  RemoveFinishedWorkspaces(env, TempPath());
  EXPECT_TRUE(fs::exists(linked + "/dump.xml"));
}

// A link named like a workspace is never followed: neither the link nor what it names goes.
TEST_F(WorkspaceTest, LinksNamedLikeWorkspacesStay_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine makes no Windows links";
  std::string finished = Leftover("temp_histconv_aaaaaa", "12\n");
  std::string target = Leftover("target", "12\n");
  std::error_code ec;
  fs::create_directory_symlink(target, dir.File("temp_histconv_link11"), ec);
  if (ec) GTEST_SKIP() << "no right to make links here: " << ec.message();
  RunEnv env(500, &alive);
  RemoveFinishedWorkspaces(env, TempPath());
  EXPECT_FALSE(fs::exists(finished));
  EXPECT_TRUE(fs::exists(target + "/dump.xml"));
  EXPECT_TRUE(fs::is_symlink(dir.File("temp_histconv_link11")));
}

TEST_F(WorkspaceTest, LeftoversThatCannotBeRemovedDoNotStopARun) {
  std::string stuck = Leftover("temp_histconv_aaaaaa", "12\n");
  struct DenyingEnv : RunEnv {
    using RunEnv::RunEnv;
    void RemoveTree(const std::string& path) override {
      throw std::runtime_error("denied: " + path);
    }
  } denying(500, &alive);
  std::string ws = createTempFolderForImport(denying, TempPath());
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_TRUE(fs::exists(ws));
}

// A workspace without its owner record would never be swept: no run could tell it from
// one being made. When the record cannot be written, the workspace goes at once.
TEST_F(WorkspaceTest, AWorkspaceWhoseOwnerRecordCannotBeWrittenIsNotLeft) {
  // The record's name is taken inside the new folder, so the record cannot be created.
  struct TakenRecordEnv : RunEnv {
    using RunEnv::RunEnv;
    std::string MakeUniqueDir(const std::string& parent, const std::string& prefix) override {
      made = RunEnv::MakeUniqueDir(parent, prefix);
      fs::create_directory(made + std::string(kOwnerFileName));
      return made;
    }
    std::string made;
  } env(500, &alive);
  EXPECT_THROW(createTempFolderForImport(env, TempPath()), Error);
  ASSERT_FALSE(env.made.empty());
  EXPECT_FALSE(fs::exists(env.made));
  EXPECT_TRUE(Workspaces().empty());
}

// The first run under a temporary folder that does not exist yet makes it.
TEST_F(WorkspaceTest, MakesTheFolderOfTheWorkspaces) {
  RunEnv env(500, &alive);
  const std::string temp = dir.File("new") + kPathSeparator + "sub" + kPathSeparator + "temp_histconv";
  std::string ws = createTempFolderForImport(env, temp);
  EXPECT_EQ(fs::path(ws).parent_path().parent_path(), fs::path(dir.File("new") + kPathSeparator + "sub"));
  EXPECT_EQ(ReadFileBytes(ws + std::string(kOwnerFileName)), "500\n");
}

TEST_F(WorkspaceTest, FallsBackToTheSourceFolderWithoutATemporaryFolder) {
  struct NoTempEnv : testing::TestEnv {
    std::optional<std::string> TempDir() override { return std::nullopt; }
  } env;
  std::string temp = tempPathForImport(env, dir.File("a.htr"));
  EXPECT_EQ(temp, dir.File("temp_histconv"));
  std::string ws = createTempFolderForImport(env, temp);
  EXPECT_EQ(fs::path(ws).parent_path().parent_path(), fs::path(dir.path()));
}

TEST_F(WorkspaceTest, DictionaryXmlIsTheFirstLowerCaseXml) {
  testing::TestEnv env;
  std::string ws = dir.path() + kPathSeparator;
  EXPECT_EQ(getRealImportXmlFileName(env, ws), std::nullopt);
  for (const char* name : {"DUMP.XML", "dump.Xml", "dump.xml.bak", "xml", "dump.xmlx", ".histconv_owner"}) {
    WriteFileBytes(dir.File(name), "x");
  }
  fs::create_directory(dir.File("folder.xml"));
  EXPECT_EQ(getRealImportXmlFileName(env, ws), std::nullopt);
  WriteFileBytes(dir.File("a.xml"), "x");
  WriteFileBytes(dir.File("b.xml"), "x");
  // Whichever of the two the folder listing names first.
  std::string first;
  for (const auto& name : env.ListFiles(ws)) {
    if (name == "a.xml" || name == "b.xml") { first = name; break; }
  }
  EXPECT_EQ(getRealImportXmlFileName(env, ws), ws + first);
  EXPECT_EQ(getRealImportXmlFileName(env, dir.path()), ws + first);   // without the separator
}

}  // namespace
}  // namespace histconv
