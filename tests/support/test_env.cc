#include "support/test_env.h"

#include <stdexcept>

#include "text/path_text.h"

namespace histconv::testing {

TempDir::TempDir() {
  NativeEnv env;
  const std::optional<std::string> temp = env.TempDir();
  if (!temp) throw std::runtime_error("no temporary folder");
  path_ = env.MakeUniqueDir(*temp, "histconv_test");
  while (IsSeparator(path_.back())) path_.pop_back();
}

TempDir::~TempDir() {
  try {
    NativeEnv().RemoveTree(path_);
  } catch (...) {
  }
}

}  // namespace histconv::testing
