// The workspace of an archive run: a private folder of its own, made fresh for every run, in
// the user's temporary folder. Every workspace holds an owner record with the process id of
// the run that made it, so that a later run can tell leftovers of finished runs (which it
// removes) from the workspaces of runs still going (which it never touches).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace histconv {

// File names inside a workspace that belong to the tool; unpacking never writes them.
inline constexpr std::string_view kOwnerFileName = ".histconv_owner";
inline constexpr std::string_view kPartialFileName = ".histconv_partial";
inline constexpr std::string_view kDeferredFileName = ".histconv_deferred";
inline constexpr std::string_view kAheadFileName = ".histconv_building";   // see archive/build_ahead.h
bool IsReservedWorkspaceName(std::string_view name);

// Where the workspaces go: the user's temporary folder followed by "temp_histconv", the
// beginning of every workspace name. When the temporary folder cannot be told, the folder
// of the source takes its place.
std::string tempPathForImport(Env& env, const std::optional<std::string>& dbPath);

// Removes the leftovers of finished runs under tempPath, then creates a new empty private
// workspace "<tempPath>_XXXXXX" with its owner record, and returns its path (ending with
// the platform's separator). Throws Error when the workspace cannot be made.
std::string createTempFolderForImport(Env& env, const std::string& tempPath);

// Removes the workspace with everything in it; gives up silently when a file in it is in
// use, throws Error on other refusals.
void deleteTempFileForImport(Env& env, const std::string& workspace);

// Removes the workspaces under tempPath whose run has ended. A workspace is kept when its
// owner record is missing or unreadable (it may be being made right now), when its process
// still runs (or another process now has that id), when it is this process's own, and when
// it is not private to its owner. Refusals are ignored: these folders are not this run's.
void RemoveFinishedWorkspaces(Env& env, const std::string& tempPath);

// The path of the dictionary export XML: the first file directly in the workspace, in the
// order of the folder listing, whose extension is exactly ".xml". Absent when there is none.
std::optional<std::string> getRealImportXmlFileName(Env& env, const std::string& workspace);

}  // namespace histconv
