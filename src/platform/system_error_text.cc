#include "platform/system_error_text.h"

#include <cerrno>
#include <string>

namespace histconv {

std::string ErrnoText(int err) {
  switch (err) {
    case ENOENT: return "файл или папка не найдены";
    case ENOTDIR: return "часть пути не является папкой";
    case EISDIR: return "по этому пути находится папка, а не файл";
    case EACCES:
    case EPERM: return "доступ запрещен";
    case ENOSPC: return "на диске нет свободного места";
#ifdef EDQUOT
    case EDQUOT: return "исчерпана дисковая квота";
#endif
    case EFBIG: return "файл превысил допустимый размер";
    case EROFS: return "диск доступен только для чтения";
    case EEXIST: return "файл уже существует";
    case ENAMETOOLONG: return "слишком длинный путь";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENOMEM: return "недостаточно памяти";
    case EIO: return "ошибка ввода-вывода";
    case EBUSY: return "файл занят другим процессом";
    case ENOTEMPTY: return "папка не пуста";
    case EXDEV: return "перенос между разными дисками невозможен";
    case EINVAL: return "недопустимое значение";
    case EILSEQ: return "недопустимая последовательность байтов";
    case EBADF: return "файл не открыт для этой операции";
    case ELOOP: return "слишком много символических ссылок в пути";
#ifdef ETXTBSY
    case ETXTBSY: return "файл занят: его выполняет другая программа";
#endif
    case EAGAIN: return "ресурс временно недоступен";
    case EINTR: return "операция прервана";
    case EPIPE: return "получатель данных закрыл канал";
    case ENXIO:
    case ENODEV: return "нет такого устройства";
#ifdef EOPNOTSUPP
    case EOPNOTSUPP: return "файловая система не поддерживает эту операцию";
#endif
#ifdef ETIMEDOUT
    case ETIMEDOUT: return "время ожидания истекло";
#endif
#ifdef ESTALE
    case ESTALE: return "файл на сетевом диске больше недоступен";
#endif
    case 0: return "неизвестная ошибка";
    default: break;
  }
  return "системная ошибка " + std::to_string(err);
}

}  // namespace histconv
