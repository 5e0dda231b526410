#include "archive/archive_error_text.h"

#include <archive.h>

#include <cerrno>
#include <string_view>

#include "platform/system_error_advice.h"
#include "platform/system_error_text.h"

namespace histconv {

namespace {

// libarchive's own error codes, beside the system's errno values (kept in its private
// headers): a format it does not know or a damaged one, and a misuse of its interface.
constexpr int kFileFormat = EILSEQ;
constexpr int kProgrammer = EINVAL;

// libarchive's text as a detail: plain ASCII without a quoted name or a "?" that stood for
// a letter it could not convert, and not the bare "format not recognised".
std::string Detail(const char* message) {
  if (message == nullptr) return "";
  const std::string_view text = message;
  if (text.empty() || text == "Unrecognized archive format") return "";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || c == '?' || c == '\'' || c == '"') return "";
  }
  return " (" + std::string(text) + ")";
}

}  // namespace

std::string ArchiveErrorText(archive* a, ArchiveStep step) {
  const int err = archive_errno(a);
  const std::string detail = Detail(archive_error_string(a));
  if (err == kFileFormat) {
    if (step == ArchiveStep::kOpening) return "неизвестный формат архива, файл не является архивом";
    return "архив поврежден" + detail;
  }
  if (err > 0 && err != kProgrammer) return ErrnoText(err);
  // ARCHIVE_ERRNO_MISC and the rest: a format that libarchive read as far as it could.
  if (step == ArchiveStep::kOpening) return "файл не читается как архив" + detail;
  return "архив поврежден" + detail;
}

std::string ArchiveErrorAdvice(archive* a, ArchiveStep step, const std::string& path) {
  const int err = archive_errno(a);
  if (err > 0 && err != kFileFormat && err != kProgrammer) return ErrnoAdvice(err, path);
  if (step == ArchiveStep::kOpening) {
    return "укажите в -src архив истории (.htr), выгруженный со станции: этот файл не архив "
           "или архив, который не читается";
  }
  return "архив поврежден — вероятно, обрезан или испорчен при копировании: скопируйте его "
         "со станции заново";
}

}  // namespace histconv
