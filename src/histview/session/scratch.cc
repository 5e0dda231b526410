#include "histview/session/scratch.h"

#include "archive/workspace.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv::view {

std::string ViewerScratchStem(Env& env, const std::string& sourcePath) {
  std::string folder;
  if (auto temp = env.TempDir()) {
    folder = *temp;
  } else {
    folder = FolderPart(sourcePath);
  }
  if (folder.empty()) folder = ".";
  if (!IsSeparator(folder.back())) folder += kPathSeparator;
  return folder + "temp_histview";
}

std::string MakeViewerScratch(Env& env, const std::string& sourcePath) {
  // The converter's workspaces under another stem: the same owner record and the same
  // sweep, which takes only names of this stem.
  return createTempFolderForImport(env, ViewerScratchStem(env, sourcePath));
}

void SweepViewerScratch(Env& env, const std::string& sourcePath) {
  RemoveFinishedWorkspaces(env, ViewerScratchStem(env, sourcePath));
}

}  // namespace histconv::view
