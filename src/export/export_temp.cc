#include "export/export_temp.h"

#include <cctype>
#include <exception>
#include <string_view>

#include "text/number_text.h"
#include "text/path_text.h"
#include "platform/file_removal.h"

namespace histconv {

namespace {

constexpr std::string_view kTempPrefix = ".histconv-";
constexpr int kMaxCandidates = 1000;

bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

bool IsExportTempName(const std::string& name, long* pid) {
  std::string_view rest(name);
  if (rest.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
  rest.remove_prefix(kTempPrefix.size());
  for (std::string_view tail : {std::string_view(".xml.tmp"), std::string_view(".txt.tmp")}) {
    if (rest.size() <= tail.size() || rest.substr(rest.size() - tail.size()) != tail) continue;
    std::string_view numbers = rest.substr(0, rest.size() - tail.size());
    const size_t dash = numbers.find('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view id = numbers.substr(0, dash);
    if (!AllDigits(id) || !AllDigits(numbers.substr(dash + 1))) return false;
    const std::optional<int64_t> value = ParseInteger(id);
    if (!value || *value <= 0) return false;
    if (pid != nullptr) *pid = static_cast<long>(*value);
    return true;
  }
  return false;
}

std::string NewExportTempPath(Env& env, const std::string& folder, const std::string& kind) {
  const std::string stem = std::string(kTempPrefix) + std::to_string(env.ProcessId()) + "-";
  std::string candidate;
  for (int n = 0; n < kMaxCandidates; ++n) {
    candidate = JoinPath(folder, stem + std::to_string(n) + "." + kind + ".tmp");
    if (!env.FileExists(candidate)) break;
  }
  // The file is created exclusively: a name still taken then fails the creation.
  return candidate;
}

ExportTempFile::ExportTempFile(Env& env, const std::string& folder, const std::string& kind)
    : env_(env) {
  RemoveAbandonedExportTemps(env, folder);
  path_ = NewExportTempPath(env, folder, kind);
  file_.emplace(env, path_);
}

ExportTempFile::~ExportTempFile() {
  if (placed_) return;
  file_.reset();   // closed first: Windows removes no open file
  RemoveFileQuietly(env_, path_);
}

void ExportTempFile::Place(const std::string& path) {
  file_->Close();
  env_.MoveFileReplacing(path_, env_.LinkTarget(path));
  placed_ = true;
}

void RemoveAbandonedExportTemps(Env& env, const std::string& folder) {
  try {
    const long self = env.ProcessId();
    for (const std::string& name : env.ListFiles(folder.empty() ? "." : folder)) {
      long pid = 0;
      if (!IsExportTempName(name, &pid) || pid == self || env.ProcessAlive(pid)) continue;
      RemoveFileQuietly(env, JoinPath(folder, name));
    }
  } catch (const std::exception&) {
    // A folder that cannot be listed: its leftovers stay for a later run.
  }
}

}  // namespace histconv
