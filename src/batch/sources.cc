#include "batch/sources.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "batch/local_time.h"
#include "batch/whole_file.h"
#include "common/error.h"
#include "platform/system_error_text.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv::batch {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && path[1] == ':');
}

// The relative path of a file argument: its own steps when it is relative and goes
// nowhere above the current folder ("./" steps dropped), else its name alone.
std::string RelativeOfFileArgument(const std::string& argument) {
  if (IsAbsolute(argument)) return FileNamePart(argument);
  std::vector<std::string> steps;
  std::string step;
  for (size_t i = 0; i <= argument.size(); ++i) {
    if (i == argument.size() || IsSeparator(argument[i])) {
      if (step == "..") return FileNamePart(argument);
      if (!step.empty() && step != ".") steps.push_back(step);
      step.clear();
    } else {
      step += argument[i];
    }
  }
  std::string relative;
  for (const std::string& s : steps) relative += (relative.empty() ? "" : "/") + s;
  return relative;
}

// The system's path of a relative path below a folder.
std::string Below(const std::string& folder, const std::string& relative) {
  std::string native = relative;
  std::replace(native.begin(), native.end(), '/', kPathSeparator);
  return JoinPath(folder, native);
}

std::string CaseProblem(const std::string& name) {
  const std::string ext = ExtensionOf(name);
  return "расширение " + ext + " отличается от " + Lower(ext) +
         " только регистром букв, а histconv принимает его только строчными: переименуйте файл в " +
         ChangeExtension(name, Lower(ext));
}

class Collector {
 public:
  Collector(Env& env, std::vector<SourceFile>& files) : env_(env), files_(files) {}

  // The argument whose files are added next.
  void Next() { ++index_; }

  void AddFile(const std::string& argument, const std::string& path, const std::string& relative,
               SourceKind kind) {
    SourceFile f;
    f.argument = argument;
    f.argumentIndex = index_;
    f.path = path;
    f.relative = relative;
    f.kind = kind;
    f.fullPath = env_.FullPath(path);
    try {
      f.size = env_.FileLength(path);
    } catch (const Error&) {
      // Told by the conversion of the file, which reads it.
    }
    f.mtimeNs = env_.FileModifiedTime(path);
    if (kind == SourceKind::kCaseVariant) f.problem = CaseProblem(FileNamePart(path));
    files_.push_back(std::move(f));
  }

  void AddFolder(const std::string& argument, const std::string& folder, const std::string& relative) {
    std::vector<std::string> names, folders;
    try {
      names = env_.ListFiles(folder);
      folders = env_.ListFolders(folder);
    } catch (const Error& e) {
      SourceFile f;
      f.argument = argument;
      f.argumentIndex = index_;
      f.path = folder;
      f.relative = relative.empty() ? "." : relative;
      f.fullPath = env_.FullPath(folder);
      f.kind = SourceKind::kUnreadable;
      f.problem = std::string(e.what()) + "; файлы этой папки не преобразованы: проверьте права на неё";
      files_.push_back(std::move(f));
      return;
    }
    for (const std::string& name : names) {
      if (const std::optional<SourceKind> kind = KindOfName(name)) {
        AddFile(argument, Below(folder, name), relative.empty() ? name : relative + "/" + name, *kind);
      }
    }
    for (const std::string& name : folders) {
      AddFolder(argument, Below(folder, name), relative.empty() ? name : relative + "/" + name);
    }
  }

 private:
  Env& env_;
  std::vector<SourceFile>& files_;
  size_t index_ = 0;
};

// Files reached through more than one argument stay once, as the first argument reached
// them. Only files of one name and size, reached through different arguments, can be one
// file (one argument's walk meets each file once).
size_t DropDuplicates(Env& env, std::vector<SourceFile>& files) {
  std::map<std::pair<std::string, uint64_t>, std::vector<size_t>> alike;
  std::vector<bool> drop(files.size(), false);
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].kind == SourceKind::kUnreadable) continue;
    std::vector<size_t>& seen = alike[{FileNamePart(files[i].path), files[i].size}];
    for (const size_t j : seen) {
      if (files[j].argumentIndex == files[i].argumentIndex) continue;
      if (files[j].fullPath == files[i].fullPath || env.IsSameFile(files[j].path, files[i].path)) {
        drop[i] = true;
        break;
      }
    }
    if (!drop[i]) seen.push_back(i);
  }
  size_t dropped = 0;
  std::vector<SourceFile> kept;
  for (size_t i = 0; i < files.size(); ++i) {
    if (drop[i]) ++dropped;
    else kept.push_back(std::move(files[i]));
  }
  files = std::move(kept);
  return dropped;
}

}  // namespace

std::optional<SourceKind> KindOfName(const std::string& name) {
  const std::string ext = ExtensionOf(name);
  if (ext == ".htr" || ext == ".his") return SourceKind::kHistory;
  const std::string lower = Lower(ext);
  if (lower == ".htr" || lower == ".his") return SourceKind::kCaseVariant;
  return std::nullopt;
}

Row RowOf(const SourceFile& file) {
  Row row;
  row.source = file.relative;
  row.sourceArgument = file.argument;
  row.size = file.size;
  if (file.mtimeNs) row.mtime = LocalTimeText(*file.mtimeNs);
  return row;
}

Sources CollectSources(Env& env, const std::vector<std::string>& arguments) {
  Sources sources;
  Collector collector(env, sources.files);
  std::vector<std::string> refused;
  for (const std::string& argument : arguments) {
    collector.Next();
    if (env.DirExists(argument)) {
      collector.AddFolder(argument, argument, "");
    } else if (!env.FileExists(argument)) {
      refused.push_back(argument + ": нет такого файла или папки");
    } else if (const std::optional<SourceKind> kind = KindOfName(FileNamePart(argument))) {
      collector.AddFile(argument, argument, RelativeOfFileArgument(argument), *kind);
    } else {
      refused.push_back(argument + ": не файл .htr или .his и не папка");
    }
  }
  if (!refused.empty()) {
    std::string text = "источник не подходит: ";
    for (size_t i = 0; i < refused.size() && i < 10; ++i) text += (i ? "; " : "") + refused[i];
    if (refused.size() > 10) text += "; и ещё " + std::to_string(refused.size() - 10);
    throw Error(text);
  }
  // Argument order first, so that the first argument to reach a file keeps it.
  sources.duplicates = DropDuplicates(env, sources.files);
  std::stable_sort(sources.files.begin(), sources.files.end(),
                   [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
  // Two files of one relative path would write the same outputs: the first keeps them.
  size_t first = 0;
  for (size_t i = 1; i < sources.files.size(); ++i) {
    SourceFile& f = sources.files[i];
    if (f.relative != sources.files[first].relative) {
      first = i;
    } else if (f.kind != SourceKind::kUnreadable) {
      f.kind = SourceKind::kCollision;
      f.problem = "выходные файлы совпали бы с файлами " + sources.files[first].path +
                  " (тот же путь внутри источника): преобразуйте эти источники в разные папки --out";
    }
  }
  return sources;
}

std::vector<std::string> ReadSourceList(Env& env, const std::string& list) {
  std::string bytes;
  if (list == "-") {
    bytes = ReadRest(stdin);
    if (std::ferror(stdin)) throw Error("не удается прочитать список со стандартного ввода: " + ErrnoText(errno));
  } else {
    std::string why;
    std::optional<std::string> text = ReadWholeFile(env, list, &why);
    if (!text) throw Error("не удается открыть список " + list + ": " + why);
    bytes = std::move(*text);
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
    start = end + 1;
  }
  return paths;
}

}  // namespace histconv::batch
