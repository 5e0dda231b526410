// Fuzzes the unpacking of a history archive into a workspace: the input is the history
// archive h.htr, unpacked with both steps (the archive, then the inner archive "h" that it
// yields) into an empty workspace. Whatever the archive holds, afterwards:
// - nothing has appeared outside the workspace (the scratch folder holds only the source,
//   the workspace and an empty current folder, at depths where "../" names would land);
// - the workspace holds only regular files, directly in it: no folder, link or device;
// - the source archive is unchanged.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "archive/unpack.h"
#include "support/fuzz_harness.h"

using namespace histconv;
namespace fs = std::filesystem;

namespace {

// Files the unpacking writes are limited to 16 MB each, so that an archive that inflates
// enormously fails its write instead of filling the memory file system.
void LimitFileSize() {
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = 16 << 20;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

std::string Describe(const fs::path& path, const struct stat& st) {
  const char* kind = S_ISLNK(st.st_mode)   ? "link"
                     : S_ISDIR(st.st_mode) ? "folder"
                     : S_ISREG(st.st_mode) ? "file"
                                           : "special file";
  return std::string(kind) + " " + path.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (LimitFileSize(), true);
  (void)once;
  // The unpacking runs in a current folder of its own; libFuzzer's relative paths need the
  // one it started in back afterwards.
  static const std::string home = fs::current_path().string();
  const fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Clear();

  // scratch/a/src/h.htr, the workspace scratch/a/b/ws/ and the current folder
  // scratch/a/b/cwd/: names climbing out of the workspace land inside the scratch folder.
  const std::string a = scratch.File("a");
  const std::string src = a + "/src";
  const std::string b = a + "/b";
  const std::string ws = b + "/ws";
  const std::string cwd = b + "/cwd";
  for (const std::string& dir : {a, src, b, ws, cwd}) fuzz::MakeDir(dir);
  if (::chdir(cwd.c_str()) != 0) fuzz::Fail("cannot enter " + cwd);
  const std::string source = src + "/h.htr";
  fuzz::WriteBytes(source, data, size);

  static fuzz::QuietEnv env;
  Failure why;
  const int result = UnpackHistoryArchive(env, source, ws + "/", SpaceCheck::kNone, &why);
  if (result != 0 && result != -4) fuzz::Fail("unpacking returned " + std::to_string(result));
  if (result == -4 && why.cause.empty()) fuzz::Fail("unpacking failed without a cause");

  const fs::path root(scratch.path());
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it); it.increment(ec)) {
    if (ec) fuzz::Fail("cannot walk the scratch folder: " + ec.message());
    const fs::path& path = it->path();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) fuzz::Fail("cannot stat " + path.string());
    const std::string parent = path.parent_path().string();
    const std::string name = path.string();
    const bool expectedFolder = name == a || name == src || name == b || name == ws || name == cwd;
    if (expectedFolder && S_ISDIR(st.st_mode)) continue;
    if (name == source && S_ISREG(st.st_mode)) continue;
    if (parent == ws && S_ISREG(st.st_mode)) continue;
    fuzz::Fail("unpacking left a " + Describe(path, st));
  }
  if (ec) fuzz::Fail("cannot walk the scratch folder: " + ec.message());

  std::ifstream in(source, std::ios::binary);
  const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (now.size() != size || (size != 0 && std::memcmp(now.data(), data, size) != 0)) {
    fuzz::Fail("the source archive changed");
  }
  if (::chdir(home.c_str()) != 0) fuzz::Fail("cannot go back to " + home);
  return 0;
}
