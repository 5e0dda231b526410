#include "cli/leftovers.h"

#include "cli/attribute_master.h"
#include "common/error.h"
#include "text/path_text.h"

namespace histconv {

std::vector<std::string> LeftoverNames(const std::string& path) {
  std::vector<std::string> names;
  for (const char* ext : {".parhist", ".sethist", ".erhist", ".xml", ".csv"}) {
    names.push_back(ChangeExtension(path, ext));
  }
  // A bare path keeps its inner archive in the current folder, not in the root.
  std::string folder = FolderPart(path);
  if (folder.empty()) {
    names.push_back(StemOf(path));
  } else {
    if (!IsSeparator(folder.back())) folder += '/';
    names.push_back(folder + StemOf(path));
  }
  return names;
}

void DeleteTempFiles(Env& env, const std::string& path, const std::string& kind) {
  for (const std::string& name : LeftoverNames(path)) {
    if (!env.FileExists(name)) continue;
    RemoveResult r = env.RemoveFile(name);
    if (r == RemoveResult::kBusy || r == RemoveResult::kDenied) {
      throw Error("cannot remove file " + name);
    }
  }
  if (G_saveHisFlag == 0 && kind != ".his") DeleteHisFile(env, path);
}

int32_t DeleteHisFile(Env& env, const std::string& path) {
  const std::string db = ChangeExtension(path, ".his");
  // Every connection of this process is closed by the time its owner returns, so nothing
  // here holds the file open.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    env.SleepMs(attempt * 100);
    switch (env.RemoveFile(db)) {
      case RemoveResult::kRemoved:
      case RemoveResult::kMissing:
        return 0;
      case RemoveResult::kBusy:
        break;
      case RemoveResult::kDenied:
        throw Error("cannot remove file " + db);
    }
  }
  throw Error("Unable to close file" + db);
}

}  // namespace histconv
