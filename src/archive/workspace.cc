#include "archive/workspace.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/error.h"
#include "text/path_style.h"
#include "text/number_text.h"
#include "text/path_text.h"
#include "platform/file_removal.h"

namespace histconv {

namespace {

constexpr std::string_view kWorkspaceStem = "temp_histconv";
constexpr size_t kUniqueSuffixLength = 6;   // the XXXXXX of the unique folder name

std::string WithSeparator(std::string folder) {
  if (folder.empty()) return std::string(".") + kPathSeparator;
  if (!IsSeparator(folder.back())) folder += kPathSeparator;
  return folder;
}

// The folder and the name prefix of the workspaces under tempPath.
struct WorkspacePlace {
  std::string parent;   // ends with a separator
  std::string prefix;   // "temp_histconv_"
};

WorkspacePlace PlaceOf(const std::string& tempPath) {
  return {WithSeparator(FolderPart(tempPath)), FileNamePart(tempPath) + "_"};
}

// Whether the workspace holds its owner record as a regular file (a link is no record).
bool HoldsOwnerRecord(Env& env, const std::string& workspace) {
  try {
    for (const std::string& name : env.ListFiles(workspace)) {
      if (name == kOwnerFileName) return true;
    }
  } catch (const Error&) {
  }
  return false;
}

// The process id in an owner record (a regular file, not a link); absent when the record
// is missing or garbled.
std::optional<int64_t> ReadOwner(Env& env, const std::string& workspace) {
  if (!HoldsOwnerRecord(env, workspace)) return std::nullopt;
  StdioFile in;
  try {
    in = env.OpenFileForRead(JoinPath(workspace, kOwnerFileName));
  } catch (const FileError&) {
    return std::nullopt;
  }
  char buffer[24];
  const size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
  std::string text(buffer, n);
  const size_t end = text.find('\n');
  if (end == std::string::npos && n == sizeof buffer) return std::nullopt;
  text.resize(std::min(end, text.size()));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.size() > 18) return std::nullopt;
  const std::optional<int64_t> pid = ParseInteger(text);
  if (!pid || *pid <= 0) return std::nullopt;
  return *pid;
}

void WriteOwner(Env& env, const std::string& workspace, int64_t pid) {
  std::string path = workspace + std::string(kOwnerFileName);
  StdioFile file;
  try {
    file = env.CreateNewFile(path);
  } catch (const FileError&) {
    throw Error("не удается записать " + path);
  }
  std::string text = std::to_string(pid) + "\n";
  bool ok = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) throw Error("не удается записать " + path);
}

}  // namespace

bool IsReservedWorkspaceName(std::string_view name) {
  return name == kOwnerFileName || name == kPartialFileName || name == kDeferredFileName ||
         name == kAheadFileName;
}

std::string tempPathForImport(Env& env, const std::optional<std::string>& dbPath) {
  if (auto temp = env.TempDir()) return WithSeparator(*temp) + std::string(kWorkspaceStem);
  std::string folder = dbPath ? FolderPart(*dbPath) : std::string();
  return WithSeparator(folder) + std::string(kWorkspaceStem);
}

void RemoveFinishedWorkspaces(Env& env, const std::string& tempPath) {
  WorkspacePlace place = PlaceOf(tempPath);
  std::vector<std::string> folders;
  try {
    folders = env.ListFolders(place.parent);
  } catch (const Error&) {
    return;   // nothing that can be told is left to sweep
  }
  for (const std::string& name : folders) {
    if (name.size() != place.prefix.size() + kUniqueSuffixLength ||
        name.compare(0, place.prefix.size(), place.prefix) != 0) {
      continue;
    }
    const std::string path = place.parent + name;
    // Only a folder as private as the ones this tool makes: nobody else's files go.
    if (!env.IsPrivateFolder(path)) continue;
    std::optional<int64_t> pid = ReadOwner(env, path);
    if (!pid || *pid == env.ProcessId() || env.ProcessAlive(*pid)) continue;
    // Not this run's folder: what cannot be removed stays for a later run.
    RemoveTreeQuietly(env, path);
  }
}

std::string createTempFolderForImport(Env& env, const std::string& tempPath) {
  RemoveFinishedWorkspaces(env, tempPath);
  WorkspacePlace place = PlaceOf(tempPath);
  env.MakeDirs(place.parent);
  std::string workspace = WithSeparator(env.MakeUniqueDir(place.parent, place.prefix));
  try {
    WriteOwner(env, workspace, env.ProcessId());
  } catch (...) {
    RemoveTreeQuietly(env, workspace);
    throw;
  }
  return workspace;
}

void deleteTempFileForImport(Env& env, const std::string& workspace) {
  env.RemoveTree(workspace);
}

std::optional<std::string> getRealImportXmlFileName(Env& env, const std::string& workspace) {
  for (const std::string& name : env.ListFiles(workspace)) {
    if (ExtensionOf(name) == ".xml") return WithSeparator(workspace) + name;
  }
  return std::nullopt;
}

}  // namespace histconv
