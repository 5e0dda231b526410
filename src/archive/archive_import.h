// The import of a history archive, from the source file to a built history database: a
// fresh private workspace (the leftovers of ended runs swept first), the archive unpacked into
// it, the dictionary export XML found and checked, the database built beside it, and, when
// asked, the archive's error history merged into that database. The converter and the
// viewer both import through it: the converter shows its progress between the steps and
// turns the endings into its exit codes, the viewer into its messages.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive/import_work.h"
#include "archive/real_import_work.h"
#include "platform/env.h"

namespace histconv {

// The steps of Run, in their order; each is announced before it begins.
enum class ImportStep {
  kWorkspace,   // making the workspace (Workspace() is not known yet)
  kUnpacking,   // unpacking the source into Workspace()
  kChecking,    // checking Dictionary()
  kBuilding,    // building Database()
};

// How Run ended.
enum class ImportEnd {
  kBuilt,          // Database() is built
  kNotUnpacked,    // the unpacking failed; the workspace is already gone
  kNoDictionary,   // the archive holds no dictionary export XML
  kNotOrmelia,     // the dictionary has no "ormelia" element; its leftovers are gone
  kNotBuilt,       // the database could not be built
};

// What becomes of the workspace when the import goes without having swept it.
enum class WorkspaceAtEnd {
  kLeft,      // it stays, with its owner record, for the sweep of a run after this one ends
  kRemoved,   // it goes with the import (quietly: a refusal leaves it to that sweep)
};

class ArchiveImport {
 public:
  // An import of the archive at source into a workspace under tempPath (tempPathForImport),
  // with the real unpacking and building.
  ArchiveImport(Env& env, std::string source, std::string tempPath, WorkspaceAtEnd atEnd,
                ArchiveBuild build = ArchiveBuild::kDefault);
  // The same with the given unpacking and building, which must outlive the import.
  ArchiveImport(Env& env, std::string source, std::string tempPath, WorkspaceAtEnd atEnd,
                ImportWork& work);
  ~ArchiveImport();
  ArchiveImport(const ArchiveImport&) = delete;
  ArchiveImport& operator=(const ArchiveImport&) = delete;

  // Runs the steps, once per import, telling `before` each step as it begins. An ending
  // other than kBuilt leaves the workspace as ImportEnd says; kBuilt leaves it without the
  // binary histories that were read whole (the database holds what they held). What a step
  // throws (Error when the workspace cannot be made or the dictionary cannot be read) is
  // passed on. Whatever work the import left going stops with the import or its Sweep.
  ImportEnd Run(const std::function<void(ImportStep)>& before = {});

  // Before Run: the database is to be built at this path (a new file of this run's own)
  // instead of beside the dictionary in the workspace.
  void BuildDatabaseAt(std::string database) { database_ = std::move(database); }

  // After kBuilt: merges the archive's error history (the ".erhist" beside the dictionary)
  // into the database, when the archive holds one. Throws Error when it cannot be merged.
  void MergeErrorHistory();

  // Removes the workspace with everything in it, once the work in it has stopped; throws
  // Error when it cannot be removed (a file in it still busy is left, as RemoveTree leaves
  // it). The removal is tried once: a later Sweep, or the end of a kRemoved import, leaves
  // the name alone, which may by then be another run's workspace.
  void Sweep();

  // The workspace (ending with a separator), once made.
  const std::string& Workspace() const { return workspace_; }
  // The dictionary export XML, once found.
  const std::string& Dictionary() const { return dictionary_; }
  // The history database: the path given to BuildDatabaseAt, else the one beside the
  // dictionary once the dictionary is found.
  std::string Database() const;
  // The unpacking and building: the cause of a failure, the damaged histories.
  ImportWork& Work() { return work_; }

 private:
  // Once the database is built: removes the binary histories it was built from, which it
  // now holds whole, so that their space is free for what the run writes next. A damaged
  // history stays, as the one file that shows what could not be read.
  void RemoveReadHistories();
  // Sweep that says nothing of a refusal: the sweep of a later run takes what is left.
  void SweepQuietly() noexcept;

  Env& env_;
  const std::string source_;
  const std::string tempPath_;
  const WorkspaceAtEnd atEnd_;
  std::unique_ptr<ImportWork> ownWork_;   // the real work, when none is given
  ImportWork& work_;
  std::string workspace_;
  std::string dictionary_;
  std::string database_;   // where the database is built, when not beside the dictionary
  bool built_ = false;
  bool swept_ = false;
};

}  // namespace histconv
