#include "cli/attribute_master.h"

#include "archive/history_keep.h"
#include "archive/workspace.h"
#include "common/error.h"
#include "text/path_style.h"
#include "text/date_text.h"
#include "text/path_text.h"

namespace histconv {

namespace {

// The value of the attribute at i: the argument right after it.
std::string& ValueAfter(std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) {
    const bool path = args[i] == "-src" || args[i] == "-out" || args[i] == "-rept";
    throw Error("у атрибута " + args[i] + " нет значения",
                "допишите значение после " + args[i] +
                    (path ? " (путь в кавычках, если в нем есть пробелы)" : ""));
  }
  ++i;
  return args[i];
}

void RequireValidPath(const std::string& path) {
  if (HasForbiddenPathCharacter(path)) {
    throw Error("недопустимые символы в пути " + path,
                "уберите из пути символы, которых не бывает в именах файлов: кавычки, < > | и "
                "управляющие (в Windows также * ? и двоеточие не после буквы диска)");
  }
}

}  // namespace

namespace {

// A quoted folder path ending with a backslash reaches a Windows program with a double
// quote in place of that backslash; both repairs turn it back into a folder path.
std::string RepairOutPath(const std::string& value) {
  if (value.size() < 2) {
    const std::string here = std::string(".") + kPathSeparator;
    throw Error("слишком короткое значение -out: " + value,
                "укажите после -out путь к файлу (" + here + "x.xml) или к папке с разделителем в "
                "конце (" + here + "выгрузка" + kPathSeparator + ")");
  }
  std::string path = value;
  if (path[path.size() - 2] == '"') {
    path.resize(path.size() - 2);
    path += kPathSeparator;
  }
  if (!path.empty() && path.back() == '"') {
    path.pop_back();
    path += kPathSeparator;
  }
  return path;
}

}  // namespace

Attributes AttributeMaster(Env& env, std::vector<std::string>& args) {
  Attributes a;
  // The tests of one pass are not exclusive: once an attribute has taken its value, the
  // tests after it look at that value.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-src" && args.size() > 1) {
      std::string& value = ValueAfter(args, i);
      if (IsBareName(value)) value = std::string(".") + kPathSeparator + value;
      RequireValidPath(value);
      a.sDbPath = value;
      a.sExtension = ExtensionOf(value);
    }
    if (args[i] == "-dt") {
      a.sBeginTyped = ValueAfter(args, i);
      a.sBeginTime = WindowBound(*a.sBeginTyped);
    }
    if (args[i] == "-enddt") {
      a.sEndTyped = ValueAfter(args, i);
      a.sEndTime = WindowBound(*a.sEndTyped);
    }
    if (args[i] == "-out") {
      std::string path = RepairOutPath(ValueAfter(args, i));
      RequireValidPath(path);
      a.sXmlPath = path;
    }
    if (args[i] == "-rept") a.sReportPath = ValueAfter(args, i);
    if (args[i] == "--save_his") G_saveHisFlag = 1;
  }
  a.sTempPath = tempPathForImport(env, a.sDbPath);
  return a;
}

int32_t PathVerify(Env& env, const std::optional<std::string>& path) {
  if (!path) return -9;
  RequireValidPath(*path);
  if (IsRootAlone(*path)) return -9;
  std::string folder = FolderPart(*path);
  if (folder.empty()) return -9;
  return env.DirExists(folder) ? 0 : -9;
}

int32_t DateVerify(const std::optional<std::string>& text) {
  if (!text) return -11;
  return ParseDateTime(*text) ? 0 : -11;
}

}  // namespace histconv
