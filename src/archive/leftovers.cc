#include "archive/leftovers.h"

#include "archive/history_keep.h"
#include "common/error.h"
#include "platform/file_removal.h"
#include "text/path_text.h"

namespace histconv {

std::vector<std::string> LeftoverNames(const std::string& path) {
  std::vector<std::string> names;
  for (const char* ext : {".parhist", ".sethist", ".erhist", ".xml", ".csv"}) {
    names.push_back(ChangeExtension(path, ext));
  }
  // A bare path keeps its inner archive in the current folder, not in the root.
  names.push_back(JoinPath(FolderPart(path), StemOf(path)));
  return names;
}

void DeleteTempFiles(Env& env, const std::string& path, const std::string& kind) {
  for (const std::string& name : LeftoverNames(path)) {
    if (!env.FileExists(name)) continue;
    try {
      env.RemoveFile(name);
    } catch (const FileError&) {
      throw Error("не удается удалить файл " + name);
    }
  }
  if (G_saveHisFlag == 0 && kind != ".his") DeleteHisFile(env, path);
}

int32_t DeleteHisFile(Env& env, const std::string& path) {
  const std::string db = ChangeExtension(path, ".his");
  // Every connection of this process is closed by the time its owner returns, so nothing
  // here holds the file open.
  try {
    RemoveFileWithRetries(env, db, 3);
    return 0;
  } catch (const FileError& e) {
    if (!e.Busy()) throw Error("не удается удалить файл " + db);
  }
  throw Error("Unable to close file" + db);
}

}  // namespace histconv
