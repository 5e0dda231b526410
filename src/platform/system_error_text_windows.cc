#include "platform/system_error_text.h"

#include "platform/api_windows.h"
#include "platform/wide_text_windows.h"

namespace histconv {

namespace {

// The system's own text of a code, trimmed of its line end and full stop; empty when it
// has none.
std::string FormattedText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n != 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return win::Narrow(text);
}

}  // namespace

std::string SystemErrorText(int64_t code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND: return "файл не найден";
    case ERROR_PATH_NOT_FOUND: return "путь не найден";
    case ERROR_BAD_NETPATH: return "сетевой путь не найден";
    case ERROR_INVALID_DRIVE: return "диск не найден";
    case ERROR_NOT_READY: return "устройство не готово";
    case ERROR_ACCESS_DENIED: return "доступ запрещен";
    case ERROR_WRITE_PROTECT: return "диск защищен от записи";
    case ERROR_SHARING_VIOLATION: return "файл занят другим процессом";
    case ERROR_LOCK_VIOLATION: return "часть файла заблокирована другим процессом";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "на диске нет свободного места";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "недостаточно памяти";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "файл уже существует";
    case ERROR_DIR_NOT_EMPTY: return "папка не пуста";
    case ERROR_DIRECTORY: return "путь не является папкой";
    case ERROR_INVALID_NAME: return "недопустимое имя файла или папки";
    case ERROR_FILENAME_EXCED_RANGE: return "слишком длинный путь";
    case ERROR_NOT_SAME_DEVICE: return "перенос между разными дисками невозможен";
    case ERROR_TOO_MANY_OPEN_FILES: return "открыто слишком много файлов";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return "ошибка ввода-вывода";
    case ERROR_FILE_TOO_LARGE: return "файл превысил допустимый размер";
    case ERROR_INVALID_PARAMETER: return "недопустимое значение";
    case ERROR_SUCCESS: return "неизвестная ошибка";
    default: break;
  }
  const DWORD value = static_cast<DWORD>(code);
  std::string out = "системная ошибка " + std::to_string(value);
  const std::string text = FormattedText(value);
  if (!text.empty()) out += " (" + text + ")";
  return out;
}

}  // namespace histconv
