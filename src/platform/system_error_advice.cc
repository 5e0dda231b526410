#include "platform/system_error_advice.h"

#include <cerrno>

#include "text/path_text.h"

namespace histconv {

namespace {

// The folder that holds the path, for a path that names a file; "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::string folder = FolderPart(path);
  return folder.empty() ? "." : folder;
}

}  // namespace

std::string ErrnoAdvice(int err, const std::string& path) {
  switch (err) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "освободите место на диске, где лежит " + FolderOf(path) +
             ", или укажите папку на другом диске";
    case EFBIG:
      return "файл больше, чем позволяют диск с " + FolderOf(path) +
             " или ограничения системы: укажите папку на другом диске";
    case EACCES:
    case EPERM:
      return "проверьте права доступа к " + path + " и к папке " + FolderOf(path) +
             " или укажите другую папку";
    case EROFS:
      return "диск с " + FolderOf(path) + " только для чтения: укажите папку на другом диске";
    case ENOENT:
    case ENOTDIR:
      return "проверьте, что папка " + FolderOf(path) + " существует и путь " + path +
             " написан верно";
    case EISDIR:
      return "по пути " + path + " лежит папка: укажите путь к файлу";
    case ENAMETOOLONG:
      return "укажите путь покороче: переместите файлы в папку ближе к корню диска";
    case EBUSY:
      return "закройте программу, которая держит " + path + " открытым, и запустите снова";
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return "закройте другие программы и запустите снова";
    default:
      return {};
  }
}

}  // namespace histconv
