#include "text/path_text.h"

#include "text/path_style.h"

namespace histconv {

namespace {

size_t NameStart(std::string_view path) {
  size_t pos = path.find_last_of("/\\:");
  return pos == std::string_view::npos ? 0 : pos + 1;
}

// Position of the extension's dot in the file name, or npos.
size_t ExtensionDot(std::string_view path) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string FileNamePart(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

std::string FolderPart(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  if (pos == std::string_view::npos) return "";
  // A root keeps its separator: "/x", "\\x", "C:\\x".
  if (pos == 0 || (pos == 2 && path[1] == ':')) return std::string(path.substr(0, pos + 1));
  return std::string(path.substr(0, pos));
}

std::string ExtensionOf(std::string_view path) {
  size_t dot = ExtensionDot(path);
  if (dot == std::string_view::npos || dot + 1 == path.size()) return "";
  return std::string(path.substr(dot));
}

std::string StemOf(std::string_view path) {
  size_t start = NameStart(path);
  size_t dot = ExtensionDot(path);
  return std::string(path.substr(start, (dot == std::string_view::npos ? path.size() : dot) - start));
}

std::string ChangeExtension(std::string_view path, std::string_view ext) {
  size_t dot = ExtensionDot(path);
  std::string out(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  out += ext;
  return out;
}

bool IsRootAlone(std::string_view path) {
  if (path.size() == 1) return IsSeparator(path[0]);
  return path.size() == 3 && path[1] == ':' && IsSeparator(path[2]);
}

bool IsBareName(std::string_view path) {
  return path.find_first_of("/\\:") == std::string_view::npos;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsSeparator(out.back())) out += kPathSeparator;
  out += name;
  return out;
}

}  // namespace histconv
