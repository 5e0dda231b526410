// The source a viewer shows: a history database (".his"), opened where it lies and only
// read, or a history archive (".htr"), built into a private workspace exactly as the
// converter builds it; the workspace goes when the source object does.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "archive/archive_import.h"
#include "histview/session/abandonment.h"
#include "histview/session/preparation.h"
#include "platform/env.h"

namespace histconv::view {

class Source {
 public:
  // Throws Error with a text for the user when the source cannot be opened or built.
  // abandonment, when given, learns the folder the work goes into (and can abandon it);
  // preparation, when given, learns the stages of an archive's import.
  Source(Env& env, std::string path, Abandonment* abandonment = nullptr,
         Preparation* preparation = nullptr);
  // What can be told of a source at once, before any work: Error when its extension is
  // neither ".his" nor ".htr" or it does not exist.
  static void CheckNamed(Env& env, const std::string& path);
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  const std::string& Path() const { return path_; }            // as the user named it
  const std::string& Extension() const { return extension_; }  // ".his" or ".htr"
  const std::string& DbPath() const { return dbPath_; }        // the history database
  // A private folder of this viewer for exports: inside the workspace of an archive, for a
  // database a scratch folder of its own (histview/session/scratch.h).
  const std::string& ScratchDir() const { return scratch_; }
  // What the import showed as message boxes (the damaged-history warning), for the page.
  const std::vector<std::string>& Notices() const { return env_.notices; }

 private:
  // The converter's import prints progress lines: they go to the error output, so that the
  // viewer's stdout begins with its address.
  AbandonableEnv env_;
  std::string path_;
  std::string extension_;
  std::string dbPath_;
  std::string scratch_;
  std::unique_ptr<ArchiveImport> archive_;   // the archive's import, none for a database
};

}  // namespace histconv::view
