/*
 * Gives a fuzz process one scratch folder and the file helpers that fill it. Failures of the
 * set-up do not come back to the caller but end in Fail, whose abort libFuzzer reports as a crash.
 */
#include "support/fuzz_harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "support/file_bytes.h"

namespace histconv::fuzz {

namespace {

std::string ScratchParent() {
  // /dev/shm keeps the many small writes of an iteration off the disk.
  const char* tmpdir = std::getenv("TMPDIR");
  // The first writable candidate wins, so TMPDIR counts only when /dev/shm cannot be used; unset
  // or empty, it is skipped.
  for (const char* candidate : {"/dev/shm", tmpdir, "/tmp"}) {
    if (candidate != nullptr && *candidate != '\0' && ::access(candidate, W_OK) == 0) {
      return candidate;
    }
  }
  return ".";
}

}  // namespace

Scratch& Scratch::Get() {
  static Scratch scratch;
  return scratch;
}

Scratch::Scratch() {
  std::string pattern = ScratchParent() + "/histconv_fuzz_XXXXXX";
  // mkdtemp writes the final name over the X's in place, so the pattern must be a modifiable
  // string.
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make the scratch folder");
  path_ = pattern;
}

Scratch::~Scratch() {
  // An error is dropped here, since a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void Scratch::Clear() const {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
    if (ec) Fail("cannot clear " + entry.path().string() + ": " + ec.message());
  }
  // When the folder cannot be opened the loop body never runs, and the error is still in ec.
  if (ec) Fail("cannot list " + path_ + ": " + ec.message());
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  try {
    testing::WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void MakeDir(const std::string& path) {
  // A folder that already exists is a failure too.
  if (::mkdir(path.c_str(), 0700) != 0) Fail("cannot make " + path);
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
  std::abort();
}

}  // namespace histconv::fuzz
