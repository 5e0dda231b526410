/*
 * Chooses, creates, finds again and removes the temporary folders that a run works in. The path
 * from tempPathForImport is only a stem: createTempFolderForImport adds a unique suffix to it and
 * writes a record with the process id into the new folder. Before that it clears folders of the
 * same stem whose recorded process has ended. Nothing is remembered in memory, so a later run
 * judges a folder by its name, permissions and owner record alone.
 */
#include "cli/workspace.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/error.h"
#include "platform/stdio_file.h"
#include "text/number_text.h"
#include "text/path_text.h"

namespace fs = std::filesystem;

namespace histconv {

namespace {

constexpr std::string_view kWorkspaceStem = "temp_histconv";
constexpr size_t kUniqueSuffixLength = 6;   // the XXXXXX of the unique folder name

std::string WithSeparator(std::string folder) {
  // An empty folder means the current one; adding just a separator would turn it into the root.
  if (folder.empty()) return "./";
  if (!IsSeparator(folder.back())) folder += '/';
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

// The process id in an owner record; absent when the record is missing or garbled.
std::optional<long> ReadOwner(const fs::path& record) {
  std::error_code ec;
  // symlink_status does not follow links, so a link in place of the record counts as no record.
  if (!fs::is_regular_file(fs::symlink_status(record, ec))) return std::nullopt;
  std::ifstream in(record);
  std::string text;
  // Eighteen characters always fit in int64_t, whose largest value has 19 digits.
  if (!std::getline(in, text) || text.size() > 18) return std::nullopt;
  const std::optional<int64_t> pid = ParseInteger(text);
  if (!pid || *pid <= 0) return std::nullopt;
  return static_cast<long>(*pid);
}

void WriteOwner(const std::string& workspace, long pid) {
  std::string path = workspace + std::string(kOwnerFileName);
  // With "x" the open fails when the file already exists, so an existing record is not
  // overwritten.
  StdioFile file(std::fopen(path.c_str(), "wx"));
  if (!file) throw Error("cannot write " + path);
  std::string text = std::to_string(pid) + "\n";
  bool ok = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // fclose stands before && so that the file is closed even after a short write; its result counts
  // because buffered data may fail only then.
  ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) throw Error("cannot write " + path);
}

}  // namespace

bool IsReservedWorkspaceName(std::string_view name) {
  return name == kOwnerFileName || name == kPartialFileName;
}

std::string tempPathForImport(Env& env, const std::optional<std::string>& dbPath) {
  if (auto temp = env.TempDir()) return WithSeparator(*temp) + std::string(kWorkspaceStem);
  std::string folder = dbPath ? FolderPart(*dbPath) : std::string();
  return WithSeparator(folder) + std::string(kWorkspaceStem);
}

void RemoveFinishedWorkspaces(Env& env, const std::string& tempPath) {
  WorkspacePlace place = PlaceOf(tempPath);
  std::error_code ec;
  for (fs::directory_iterator it(place.parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    // The stem "temp_histconv" gives a prefix of 14 characters, so only names of exactly 20 are
    // considered; the suffix length must match what MakeUniqueDir appends.
    if (name.size() != place.prefix.size() + kUniqueSuffixLength ||
        name.compare(0, place.prefix.size(), place.prefix) != 0) {
      continue;
    }
    std::error_code status_ec;
    fs::file_status st = fs::symlink_status(entry.path(), status_ec);
    if (status_ec || !fs::is_directory(st)) continue;
    // Only a folder as private as the ones this tool makes: nobody else's files go.
    if ((st.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
      continue;
    }
    std::optional<long> pid = ReadOwner(entry.path() / std::string(kOwnerFileName));
    // A folder without a readable record is kept: another run may have just made it and not yet
    // written its id.
    if (!pid || *pid == env.ProcessId() || env.ProcessAlive(*pid)) continue;
    try {
      env.RemoveTree(entry.path().string());
    } catch (...) {
      // Not this run's folder: what cannot be removed stays for a later run.
    }
  }
}

std::string createTempFolderForImport(Env& env, const std::string& tempPath) {
  RemoveFinishedWorkspaces(env, tempPath);
  WorkspacePlace place = PlaceOf(tempPath);
  env.MakeDirs(place.parent);
  std::string workspace = WithSeparator(env.MakeUniqueDir(place.parent, place.prefix));
  try {
    WriteOwner(workspace, env.ProcessId());
  } catch (...) {
    // Without a record, RemoveFinishedWorkspaces would skip this folder in every later run, so it
    // has to go now.
    env.RemoveTree(workspace);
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
