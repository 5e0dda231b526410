#include "archive/inner_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "archive/workspace.h"
#include "common/error.h"
#include "archive/archive_files.h"
#include "text/path_text.h"

namespace histconv {

namespace {

// The most names a reason lists; the rest are counted.
constexpr size_t kListedNames = 20;

struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Whether libarchive reads the file as an archive with at least one entry.
bool IsArchive(const std::string& path) {
  std::unique_ptr<archive, ArchiveReadFree> a(archive_read_new());
  if (!a) return false;
  archive_read_support_format_all(a.get());
  archive_read_support_filter_all(a.get());
  if (OpenArchiveFile(a.get(), path, 64 * 1024) != ARCHIVE_OK) return false;
  archive_entry* entry = nullptr;
  const int rc = archive_read_next_header(a.get(), &entry);
  return (rc == ARCHIVE_OK || rc == ARCHIVE_WARN) &&
         archive_format(a.get()) != ARCHIVE_FORMAT_EMPTY;
}

std::string Quoted(const std::string& name) { return "«" + name + "»"; }

// "«a» (архив), «b», ..." of the files, sorted, archives marked.
std::string Listing(const std::vector<std::string>& files,
                    const std::vector<std::string>& archives) {
  std::string list;
  for (size_t i = 0; i < files.size() && i < kListedNames; ++i) {
    if (!list.empty()) list += ", ";
    list += Quoted(files[i]);
    if (std::find(archives.begin(), archives.end(), files[i]) != archives.end()) list += " (архив)";
  }
  if (files.size() > kListedNames) list += " и другие, всего " + std::to_string(files.size());
  return list;
}

}  // namespace

std::optional<InnerArchive> FindInnerArchive(Env& env, const std::string& sourcePath,
                                             const std::string& workspace, std::string* why) {
  const std::string stem = StemOf(FileNamePart(sourcePath));
  const std::string named = JoinPath(workspace, stem);
  if (env.FileExists(named)) return InnerArchive{named, {}};
  std::vector<std::string> files;
  try {
    for (std::string& name : env.ListFiles(workspace)) {
      if (!IsReservedWorkspaceName(name)) files.push_back(std::move(name));
    }
  } catch (const Error& e) {
    if (why != nullptr) *why = e.what();
    return std::nullopt;
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> archives;
  for (const std::string& name : files) {
    if (IsArchive(JoinPath(workspace, name))) archives.push_back(name);
  }
  const std::string missing = "вложенного архива " + Quoted(stem) + " в архиве нет";
  if (archives.size() == 1) {
    return InnerArchive{JoinPath(workspace, archives[0]),
                        "Вложенного архива " + Quoted(stem) + " в архиве " + sourcePath +
                            " нет (вероятно, архив переименован): распаковывается единственный "
                            "вложенный архив " + Quoted(archives[0])};
  }
  if (why != nullptr) {
    if (files.empty()) {
      *why = missing + ": в архиве нет ни одного файла";
    } else if (archives.empty()) {
      *why = missing + " (вероятно, архив переименован), и другого вложенного архива в нем тоже "
                       "нет; в архиве: " + Listing(files, archives);
    } else {
      *why = missing + " (вероятно, архив переименован), а вложенных архивов в нем несколько, и "
                       "какой из них взять, неизвестно; в архиве: " + Listing(files, archives);
    }
  }
  return std::nullopt;
}

}  // namespace histconv
