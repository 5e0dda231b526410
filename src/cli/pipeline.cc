#include "cli/pipeline.h"

#include <memory>
#include <optional>

#include "archive/archive_import.h"
#include "archive/history_keep.h"
#include "cli/attribute_master.h"
#include "cli/progress_line.h"
#include "cli/real_stages.h"
#include "cli/run_facts_recorder.h"
#include "cli/usage.h"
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

  // One line on the error output and in the trace: what the console line cannot say.
  void Explain(const std::string& line) {
    env_.WriteErrorLine(line);
    env_.Trace(line, true);
  }

  // The cause of a failure that a stage named, when it told one, after what the run was
  // doing (the operation and its path).
  void ExplainStageFailure() {
    const std::string reason = stages_.FailureReason();
    if (!reason.empty()) env_.WriteErrorLine("Причина: " + doing_ + ": " + reason);
  }

  int ArchiveRoad() {
    const std::string& source = *a_.sDbPath;
    if (!env_.FileExists(source)) return Fail(-2, "не найден файл журнала .htr " + source);
    env_.WriteLine("Начало конвертации .htr-файла в формат Ormelia.Xml");
    Progress("\nРаспаковка архива...");
    // With --save_his the database is built beside the name it is kept under; whatever
    // ends the run before it is kept takes it away (after the import, whose work may still
    // write into it).
    std::optional<HistoryKeep> keep;
    if (G_saveHisFlag != 0) keep.emplace(env_, source);
    // The workspace of a failed run stays for the sweep of a later run; the endings below
    // that leave nothing worth a look sweep it at once.
    ArchiveImport import(env_, source, *a_.sTempPath, WorkspaceAtEnd::kLeft, stages_);
    if (keep && !keep->Building().empty()) import.BuildDatabaseAt(keep->Building());
    const ImportEnd end = import.Run([&](ImportStep step) { Before(step, import); });
    switch (end) {
      case ImportEnd::kBuilt:
        break;
      case ImportEnd::kNotUnpacked:
        Fail(-4, "ошибка распаковки файла .htr ");
        ExplainStageFailure();
        return -4;
      case ImportEnd::kNoDictionary:
        env_.WriteErrorLine("Причина: в архиве " + source + " нет словаря (файла .xml)");
        return -1;
      case ImportEnd::kNotOrmelia:
        Fail(-8, "несовместимая версия htr-файла ");
        env_.WriteErrorLine("Причина: в словаре " + FileNamePart(import.Dictionary()) +
                            " нет элемента ormelia");
        return -8;
      case ImportEnd::kNotBuilt:
        Fail(-5, "нет доступа к файлу .htr ");
        ExplainStageFailure();
        return -5;
    }
    std::string db = import.Database();
    const std::vector<HistoryDamage> damage = stages_.DamagedHistories();
    bool noSettings = false;
    for (const HistoryDamage& d : damage) {
      Explain(d.Line());
      if (d.table == "settings" && d.stored == 0) noSettings = true;
    }
    if (noSettings) {
      // Without a single settings row there is no snapshot to export with.
      import.Sweep();
      return Fail(-8, "несовместимая версия htr-файла ");
    }
    doing_ = "сохранение базы данных " + db;
    // A database outside the workspace is the one kept (or to be removed unkept): the export
    // leaves its cells as they were built.
    const bool keptCells = keep && !keep->Building().empty();
    if (keep) {
      keep->Keep(db);
      db = keep->Database();
    }
    Progress("\n\nФайл с базой данных создан.");
    Progress("\nСоздание файла Ormelia.Xml...");
    doing_ = "экспорт базы данных " + db;
    ProgressMeter::Show(ProgressStage::kExport);
    ExportResult exported = stages_.Export(source, db, a_.sBeginTime, a_.sEndTime, a_.sXmlPath,
                                           *a_.sExtension, 0, keptCells);
    if (exported.errorCode != 0) {
      import.Sweep();
      return exported.errorCode;
    }
    Finish(db, exported);
    doing_ = "удаление рабочей папки " + import.Workspace();
    import.Sweep();
    return damage.empty() ? 0 : kPartlyRead;
  }

  // What the archive import is about to do: the operation a failure would name, and the
  // progress line of the building.
  void Before(ImportStep step, const ArchiveImport& import) {
    switch (step) {
      case ImportStep::kWorkspace:
        doing_ = "подготовка рабочей папки " + *a_.sTempPath;
        break;
      case ImportStep::kUnpacking:
        // Not the workspace: a failed unpacking takes it away.
        doing_ = "распаковка " + *a_.sDbPath;
        ProgressMeter::Show(ProgressStage::kUnpacking);
        break;
      case ImportStep::kChecking:
        doing_ = "проверка " + import.Dictionary();
        ProgressMeter::Show(ProgressStage::kNone);
        break;
      case ImportStep::kBuilding:
        Progress("\nСоздание файла с базой данных...\n");
        doing_ = "создание базы данных " + import.Database();
        ProgressMeter::Show(ProgressStage::kBuilding);
        break;
    }
  }

  int DatabaseRoad() {
    const std::string& source = *a_.sDbPath;
    if (!env_.FileExists(source)) return Fail(-3, "не найден файл журнала .his " + source);
    Progress("Начало конвертации .his-файла в формат Ormelia.Xml");
    Progress("\nСоздание файла Ormelia.Xml...");
    doing_ = "экспорт базы данных " + source;
    ProgressMeter::Show(ProgressStage::kExport);
    ExportResult exported =
        stages_.Export(source, source, a_.sBeginTime, a_.sEndTime, a_.sXmlPath, ".his", 1, false);
    if (exported.errorCode != 0) return exported.errorCode;
    Finish(source, exported);
    // Files beside the source are the user's: a conversion leaves them as they are.
    return 0;
  }

  // The report and the closing line, common to both roads.
  void Finish(const std::string& db, const ExportResult& exported) {
    ProgressMeter::Show(ProgressStage::kNone);
    Progress("\nСоздание файла Ormelia.Xml завершено.");
    Progress("\nФормирование отчета...");
    doing_ = "формирование отчета";
    const std::string reportPath = a_.sReportPath
                                       ? *a_.sReportPath
                                       : stages_.MakeReportPath(*a_.sDbPath, exported.snapshot);
    doing_ = "запись отчета " + reportPath;
    stages_.Report(db, exported.snapshot, reportPath);
    env_.WriteLine("\nГотово.");
  }

 public:
  // What the run was doing: names the operation of a failure that no stage handled.
  const std::string& doing() const { return doing_; }

 private:
  Env& env_;
  Stages& stages_;
  Attributes a_;
  std::string doing_ = "разбор командной строки";
};

// Whatever no stage handled: never an exit code that looks like success, never a failure
// without its cause. The console shows the one line; the cause goes to the error output.
int GenericFailure(Env& env, const std::string& doing, const std::string& cause) {
  try {
    env.WriteLine("Что-то пошло не так.");
    std::string line = "Причина: ";
    if (!doing.empty()) line += doing + ": ";
    line += cause;
    env.WriteErrorLine(line);
  } catch (...) {
  }
  return kGenericFailure;
}

}  // namespace

int Main(Env& env, const std::vector<std::string>& args, Stages& stages) {
  Pipeline pipeline(env, stages);
  try {
    return pipeline.Run(args);
  } catch (const std::exception& e) {
    return GenericFailure(env, pipeline.doing(), e.what());
  } catch (...) {
    return GenericFailure(env, pipeline.doing(), "неизвестная ошибка");
  }
}

int RunMain(int argc, char** argv) {
  // An interrupt takes away a database being built beside its kept name, then ends the run
  // as it would have ended it anyway. Set before any thread starts (the progress line's
  // among them), so that no thread takes the interrupt past this handler.
  Env& system = Env::Default();
  system.OnInterrupt([&system] {
    HistoryKeep::RemoveBuilding(system);
    system.EndAsInterrupted();
  });
  // The console of the run: the real one, with a progress line when a person watches, and
  // the facts file when a program running this one asks for it.
  ProgressConsole console(system);
  RunFactsRecorder env(console);
  try {
    std::vector<std::string> args = ProgramArguments(argc, argv);
    std::unique_ptr<Stages> stages = MakeRealStages(env);
    const int code = Main(env, args, *stages);
    env.WriteFacts(*stages);
    return code;
  } catch (const std::exception& e) {
    return GenericFailure(env, "", e.what());
  } catch (...) {
    return GenericFailure(env, "", "неизвестная ошибка");
  }
}

}  // namespace histconv
