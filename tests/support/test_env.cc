#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace histconv::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "histconv_testXXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace histconv::testing
