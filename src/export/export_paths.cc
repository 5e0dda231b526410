#include "export/export_paths.h"

#include <filesystem>
#include <system_error>

#include "common/error.h"

namespace histconv {

namespace {

std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

void MoveFileOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(Utf8Path(from), Utf8Path(to), ec);
  if (ec) throw Error("cannot move " + from + " to " + to + ": " + ec.message());
}

std::string LinkTarget(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = Utf8Path(path);
  if (!std::filesystem::is_symlink(p, ec)) return path;
  std::filesystem::path target = std::filesystem::weakly_canonical(p, ec);
  if (ec) return path;
  std::u8string text = target.u8string();
  return std::string(text.begin(), text.end());
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(Utf8Path(a), Utf8Path(b), ec);
  return !ec && same;
}

}  // namespace histconv
