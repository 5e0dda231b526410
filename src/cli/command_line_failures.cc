#include "cli/command_line_failures.h"

#include "text/date_text.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv {

namespace {

// A value as the lines quote it.
std::string Quoted(std::string_view value) { return "«" + std::string(value) + "»"; }

// The example of the documented form (the help's own).
constexpr const char* kDateExample = "2014.05.12_15-14-12";

// A date written with dashes ("2016-10-26", "26-10-2016_08-00"): its date part with points,
// when that makes it a date and time, in the documented form.
std::optional<std::string> WithPointedDate(const std::string& typed) {
  const size_t end = typed.find_first_of("_ ");
  std::string guess = typed.substr(0, end);
  if (guess.find('-') == std::string::npos) return std::nullopt;
  for (char& c : guess) {
    if (c == '-') c = '.';
  }
  if (end != std::string::npos) guess += typed.substr(end);
  const std::string bound = WindowBound(guess);
  if (!ParseDateTime(bound)) return std::nullopt;
  return FileDateText(bound);
}

std::string Here(const std::string& name) { return std::string(".") + kPathSeparator + name; }

}  // namespace

Failure NoSourceFailure(const std::vector<std::string>& args) {
  Failure f;
  f.cause = args.size() == 1 && args[0] == "-src" ? "у атрибута -src нет значения"
                                                  : "в командной строке нет атрибута -src";
  f.advice = "укажите файл истории: -src \"путь к файлу .htr или .his\"";
  return f;
}

Failure PathFailure(Env& env, std::string_view attribute, const std::string& path) {
  const std::string attr(attribute);
  const std::string folder = FolderPart(path);
  const std::string example = attr == "-rept" ? "отчет.txt" : "выгрузка.xml";
  Failure f;
  if (IsRootAlone(path)) {
    f.cause = "путь " + attr + " " + path + " — корень диска без имени файла";
    f.advice = "укажите после " + attr + " файл, например " + attr + " " + path + example;
  } else if (folder.empty()) {
    f.cause = "в пути " + attr + " " + path + " нет папки";
    f.advice = "укажите путь вместе с папкой, для текущей папки так: " + attr + " " + Here(path);
  } else if (env.FileExists(folder)) {
    f.cause = folder + " из пути " + attr + " " + path + " — файл, а не папка";
    f.advice = "исправьте путь после " + attr + ": укажите в нем существующую папку";
  } else {
    f.cause = "папки " + folder + " нет (путь " + attr + " " + path + ")";
    f.advice = "создайте папку " + folder + " или исправьте путь после " + attr;
  }
  return f;
}

Failure DateFailure(std::string_view attribute, const std::string& typed) {
  const std::string attr(attribute);
  Failure f;
  f.cause = "значение " + attr + " " + Quoted(typed) + " не читается как дата и время";
  f.advice = "запишите " + attr + " в виде ГГГГ.ММ.ДД_чч-мм-сс, например " + attr + " " +
             WithPointedDate(typed).value_or(kDateExample);
  return f;
}

Failure ExtensionFailure(const std::string& source, const std::string& extension) {
  Failure f;
  f.cause = extension.empty() ? "у файла " + source + " нет расширения"
                              : "расширение " + extension + " файла " + source +
                                    " — не .htr и не .his";
  std::string lower = extension;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == ".htr" || lower == ".his") {
    f.advice = "расширение пишется строчными буквами: переименуйте файл в " +
               ChangeExtension(source, lower) + " и укажите -src " +
               ChangeExtension(source, lower);
  } else {
    f.advice = "укажите в -src архив истории .htr или базу истории .his";
  }
  return f;
}

Failure MissingSourceFailure(Env& env, const std::string& source) {
  Failure f;
  if (env.DirExists(source)) {
    f.cause = source + " — папка, а не файл";
    f.advice = "укажите после -src файл в этой папке: -src " + JoinPath(source, "имя" + ExtensionOf(source));
  } else {
    const std::string folder = FolderPart(source);
    f.cause = "в папке " + (folder.empty() ? std::string(".") : folder) + " нет файла " +
              FileNamePart(source);
    f.advice = "проверьте имя файла и папку после -src " + source;
  }
  return f;
}

std::optional<Failure> ReversedWindow(const Attributes& a) {
  if (!a.sBeginTime || !a.sEndTime || *a.sBeginTime <= *a.sEndTime) return std::nullopt;
  const std::string begin = a.sBeginTyped.value_or(*a.sBeginTime);
  const std::string end = a.sEndTyped.value_or(*a.sEndTime);
  Failure f;
  f.cause = "-dt " + begin + " позже, чем -enddt " + end +
            ": в окно выгрузки не попадет ни одна запись";
  f.advice = "поменяйте значения местами: -dt " + end + " -enddt " + begin;
  return f;
}

Failure EmptyExport(const Attributes& a, const std::string& lastRecord) {
  Failure f;
  if (!a.sBeginTime && !a.sEndTime) {
    f.cause = "в истории нет ни одной записи: выгрузка пуста";
    f.advice = "проверьте, что в -src указан нужный файл: в его истории параметров нет записей";
    return f;
  }
  std::string window;
  if (a.sBeginTime) window += " -dt " + a.sBeginTyped.value_or(*a.sBeginTime);
  if (a.sEndTime) window += " -enddt " + a.sEndTyped.value_or(*a.sEndTime);
  f.cause = "в окне" + window + " нет ни одной записи истории: выгрузка пуста";
  f.advice = "задайте окно в пределах истории";
  if (!lastRecord.empty()) {
    f.advice += ": ее последняя запись — " + FileDateText(lastRecord);
  }
  return f;
}

std::optional<std::string> FolderAsFileAdvice(Env& env, const Attributes& a) {
  auto isFolder = [&](const std::optional<std::string>& path) {
    return path && !path->empty() && !IsSeparator(path->back()) && env.DirExists(*path);
  };
  if (isFolder(a.sXmlPath)) {
    const std::string& out = *a.sXmlPath;
    return "-out " + out + " — папка: чтобы выгрузка легла в нее под своим именем, допишите в "
           "конце разделитель (-out " + out + kPathSeparator + "), или укажите файл (-out " +
           JoinPath(out, "выгрузка.xml") + ")";
  }
  if (isFolder(a.sReportPath)) {
    const std::string& rept = *a.sReportPath;
    return "-rept " + rept + " — папка: укажите файл отчета в ней, например -rept " +
           JoinPath(rept, "отчет.txt");
  }
  return std::nullopt;
}

}  // namespace histconv
