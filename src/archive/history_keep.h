// --save_his on the archive road: the history database is kept beside the source, under the
// source's name with the extension ".his". It is built straight there, in a new file of this
// run's own beside that name, and moved onto the name once built: no copy of it is made, and
// nothing half-built is ever found under the name. Should no file be makeable there, the
// database is built in the workspace as on a run without the switch, and copied.
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace histconv {

// Set to 1 by --save_his, never reset by the tool.
extern int32_t G_saveHisFlag;

class HistoryKeep {
 public:
  // Makes the file to build in, new, beside the kept name of the source: unless the name is
  // taken already (then the keeping fails as it would at the end) or no file can be made in
  // that folder.
  HistoryKeep(Env& env, const std::string& sourcePath);
  // Removes the file built in, unless it was moved onto the kept name.
  ~HistoryKeep();
  HistoryKeep(const HistoryKeep&) = delete;
  HistoryKeep& operator=(const HistoryKeep&) = delete;

  // Where to build the database; empty when it is to be built in the workspace.
  const std::string& Building() const { return building_; }

  // Once the database is built at db: keeps it under the kept name, moved there when it was
  // built at Building(), else copied (KeepHistoryDatabase). An existing file (or anything
  // else) of that name is never replaced: then nothing is kept and one line on the error
  // output says so; so it does when the move or the copy fails. Returns whether it was kept.
  bool Keep(const std::string& db);

  // The database after Keep: under the kept name when it was moved there, else where it was.
  const std::string& Database() const { return database_; }

  // Removes the file that a HistoryKeep of this process is building in, if any (with the
  // journal that SQLite may keep beside it): for an interrupt, which ends the run at once.
  // Safe on any thread.
  static void RemoveBuilding(Env& env) noexcept;

 private:
  Env& env_;
  const std::string target_;   // the kept name
  std::string building_;
  std::string database_;
  bool moved_ = false;
};

// Copies the history database to the source path with the extension ".his", under the same
// rules and with the same lines as HistoryKeep::Keep. Returns whether it was kept.
bool KeepHistoryDatabase(Env& env, const std::string& dbPath, const std::string& sourcePath);

}  // namespace histconv
