#include "cli/pipeline.h"

#include <memory>
#include <optional>

#include "cli/attribute_master.h"
#include "cli/history_keep.h"
#include "cli/ormelia_check.h"
#include "cli/real_stages.h"
#include "cli/usage.h"
#include "cli/workspace.h"
#include "platform/command_line.h"
#include "text/path_text.h"
#include "trace/tracelog.h"

namespace histconv {

namespace {

constexpr const char* kFailurePrefix = "\nОперация не выполнена: ";

class Pipeline {
 public:
  Pipeline(Env& env, Stages& stages) : env_(env), stages_(stages) {}

  int Run(std::vector<std::string> args) {
    if (args.empty() || args[0] == "--help") {
      ShowHelp(env_);
      return 0;
    }
    if (args[0] == "--about") {
      ShowAbout(env_);
      return 0;
    }
    a_ = AttributeMaster(env_, args);
    if (!a_.sDbPath) {
      return Fail(-12, "не введен путь к файлу. Для дополнительной информации введите \"--help\"");
    }
    for (const auto* path : {&a_.sDbPath, &a_.sXmlPath, &a_.sReportPath}) {
      if (*path && PathVerify(env_, *path) != 0) {
        return Fail(-9, "не удается найти указанный путь :" + **path);
      }
    }
    for (const auto* bound : {&a_.sBeginTime, &a_.sEndTime}) {
      if (*bound && DateVerify(*bound) != 0) {
        return Fail(-11, "не верный формат времени. Для дополнительной информации введите \"--help\"");
      }
    }
    const std::string extension = a_.sExtension.value_or("");
    if (extension == ".htr") return ArchiveRoad();
    if (extension == ".his") return DatabaseRoad();
    Velkor::Tracelog(env_).trace_msg(extension + ": Расширение! ");
    return Fail(-10, "не поддерживается расширение " + extension);
  }

 private:
  int Fail(int code, const std::string& reason) {
    env_.WriteLine(kFailurePrefix + reason);
    return code;
  }

  // A progress line; on a terminal a short pause lets the user follow.
  void Progress(const std::string& line) {
    env_.WriteLine(line);
    if (env_.ConsoleIsTerminal()) env_.SleepMs(500);
  }

  int ArchiveRoad() {
    const std::string& source = *a_.sDbPath;
    if (!env_.FileExists(source)) return Fail(-2, "не найден файл журнала .htr " + source);
    env_.WriteLine("Начало конвертации .htr-файла в формат Ormelia.Xml");
    Progress("\nРаспаковка архива...");
    const std::string workspace = createTempFolderForImport(env_, *a_.sTempPath);
    if (stages_.Unpack(source, workspace) != 0) return Fail(-4, "ошибка распаковки файла .htr ");
    std::optional<std::string> xml = getRealImportXmlFileName(env_, workspace);
    if (!xml) return -1;
    if (OrmeliaBlockVerificy(env_, *xml) != 0) return Fail(-8, "несовместимая версия htr-файла ");
    Progress("\nСоздание файла с базой данных...\n");
    if (stages_.Decrypt(*xml) != 0) return Fail(-5, "нет доступа к файлу .htr ");
    const std::string db = ChangeExtension(*xml, ".his");
    if (G_saveHisFlag != 0) KeepHistoryDatabase(env_, db, source);
    Progress("\n\nФайл с базой данных создан.");
    Progress("\nСоздание файла Ormelia.Xml...");
    ExportResult exported = stages_.Export(source, db, a_.sBeginTime, a_.sEndTime, a_.sXmlPath,
                                           *a_.sExtension, 0);
    if (exported.errorCode != 0) {
      deleteTempFileForImport(env_, workspace);
      return exported.errorCode;
    }
    Finish(db, exported);
    deleteTempFileForImport(env_, workspace);
    return 0;
  }

  int DatabaseRoad() {
    const std::string& source = *a_.sDbPath;
    if (!env_.FileExists(source)) return Fail(-3, "не найден файл журнала .his " + source);
    Progress("Начало конвертации .his-файла в формат Ormelia.Xml");
    Progress("\nСоздание файла Ormelia.Xml...");
    ExportResult exported =
        stages_.Export(source, source, a_.sBeginTime, a_.sEndTime, a_.sXmlPath, ".his", 1);
    if (exported.errorCode != 0) return exported.errorCode;
    Finish(source, exported);
    // Files beside the source are the user's: a conversion leaves them as they are.
    return 0;
  }

  // The report and the closing line, common to both roads.
  void Finish(const std::string& db, const ExportResult& exported) {
    Progress("\nСоздание файла Ormelia.Xml завершено.");
    Progress("\nФормирование отчета...");
    const std::string reportPath = a_.sReportPath
                                       ? *a_.sReportPath
                                       : stages_.MakeReportPath(*a_.sDbPath, exported.snapshot);
    stages_.Report(db, exported.snapshot, reportPath);
    env_.WriteLine("\nГотово.");
  }

  Env& env_;
  Stages& stages_;
  Attributes a_;
};

// Whatever no stage handled: never an exit code that looks like success.
int GenericFailure(Env& env) {
  try {
    env.WriteLine("Что-то пошло не так.");
  } catch (...) {
  }
  return kGenericFailure;
}

}  // namespace

int Main(Env& env, const std::vector<std::string>& args, Stages& stages) {
  try {
    return Pipeline(env, stages).Run(args);
  } catch (...) {
    return GenericFailure(env);
  }
}

int RunMain(int argc, char** argv) {
  Env& env = Env::Default();
  try {
    std::vector<std::string> args = ProgramArguments(argc, argv);
    std::unique_ptr<Stages> stages = MakeRealStages(env);
    return Main(env, args, *stages);
  } catch (...) {
    return GenericFailure(env);
  }
}

}  // namespace histconv
