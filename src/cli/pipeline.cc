#include "cli/pipeline.h"

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "archive/archive_import.h"
#include "archive/history_keep.h"
#include "cli/attribute_master.h"
#include "cli/command_line_failures.h"
#include "cli/progress_line.h"
#include "cli/real_stages.h"
#include "cli/run_facts_recorder.h"
#include "cli/usage.h"
#include "common/error.h"
#include "common/failure.h"
#include "platform/command_line.h"
#include "text/path_text.h"
#include "trace/tracelog.h"

namespace histconv {

namespace {

constexpr const char* kFailurePrefix = "\nОперация не выполнена: ";

// The cause line and what to do, on the error output: the failure's own advice, else the
// ending's.
void Tell(Env& env, int code, const Failure& failure) {
  env.WriteErrorLine(std::string(kCausePrefix) + failure.cause);
  env.WriteErrorLine(std::string(kAdvicePrefix) +
                     (failure.advice.empty() ? std::string(ExitCodeAdvice(code)) : failure.advice));
}

// A run that goes on, and ends as usual, though not as the user surely meant.
void Warn(Env& env, const Failure& warning) {
  env.WriteErrorLine(std::string(kWarningPrefix) + warning.cause);
  env.WriteErrorLine(std::string(kAdvicePrefix) + warning.advice);
}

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
      return Fail(-12, "не введен путь к файлу. Для дополнительной информации введите \"--help\"",
                  NoSourceFailure(args));
    }
    const std::pair<const char*, const std::optional<std::string>*> paths[] = {
        {"-src", &a_.sDbPath}, {"-out", &a_.sXmlPath}, {"-rept", &a_.sReportPath}};
    for (const auto& [attribute, path] : paths) {
      if (*path && PathVerify(env_, *path) != 0) {
        return Fail(-9, "не удается найти указанный путь :" + **path,
                    PathFailure(env_, attribute, **path));
      }
    }
    const std::tuple<const char*, const std::optional<std::string>*,
                     const std::optional<std::string>*>
        bounds[] = {{"-dt", &a_.sBeginTime, &a_.sBeginTyped},
                    {"-enddt", &a_.sEndTime, &a_.sEndTyped}};
    for (const auto& [attribute, bound, typed] : bounds) {
      if (*bound && DateVerify(*bound) != 0) {
        return Fail(-11, "не верный формат времени. Для дополнительной информации введите \"--help\"",
                    DateFailure(attribute, typed->value_or(**bound)));
      }
    }
    const std::string extension = a_.sExtension.value_or("");
    if (extension == ".htr") return ArchiveRoad();
    if (extension == ".his") return DatabaseRoad();
    Velkor::Tracelog(env_).trace_msg(extension + ": Расширение! ");
    return Fail(-10, "не поддерживается расширение " + extension,
                ExtensionFailure(*a_.sDbPath, extension));
  }

 private:
  // The failure line of the console, then the cause and what to do on the error output.
  int Fail(int code, const std::string& reason, const Failure& failure) {
    env_.WriteLine(kFailurePrefix + reason);
    Tell(env_, code, failure);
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

  // The failure of a stage: the cause it named, after what the run was doing (the operation
  // and its path), and what it advises.
  Failure StageFailure(const std::string& otherwise) {
    const std::string reason = stages_.FailureReason();
    return Failure{doing_ + ": " + (reason.empty() ? otherwise : reason), stages_.FailureAdvice()};
  }

  int ArchiveRoad() {
    const std::string& source = *a_.sDbPath;
    if (!env_.FileExists(source)) {
      return Fail(-2, "не найден файл журнала .htr " + source, MissingSourceFailure(env_, source));
    }
    WarnOfReversedWindow();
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
        return Fail(-4, "ошибка распаковки файла .htr ", StageFailure("архив не распакован"));
      case ImportEnd::kNoDictionary:
        Tell(env_, -1, Failure{"в архиве " + source + " нет словаря (файла .xml)", {}});
        return -1;
      case ImportEnd::kNotOrmelia:
        return Fail(-8, "несовместимая версия htr-файла ",
                    Failure{"в словаре " + FileNamePart(import.Dictionary()) +
                                " нет элемента ormelia",
                            {}});
      case ImportEnd::kNotBuilt:
        return Fail(-5, "нет доступа к файлу .htr ", StageFailure("база данных не построена"));
    }
    std::string db = import.Database();
    const std::vector<HistoryDamage> damage = stages_.DamagedHistories();
    const HistoryDamage* noSettings = nullptr;
    for (const HistoryDamage& d : damage) {
      Explain(d.Line());
      if (d.table == "settings" && d.stored == 0) noSettings = &d;
    }
    if (!damage.empty()) emptyExplained_ = true;
    if (noSettings != nullptr) {
      // Without a single settings row there is no snapshot to export with.
      import.Sweep();
      return Fail(-8, "несовместимая версия htr-файла ",
                  Failure{"в истории уставок " + FileNamePart(noSettings->file) +
                              " нет ни одной целой записи: снимок уставок не составить",
                          {}});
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
    if (!env_.FileExists(source)) {
      return Fail(-3, "не найден файл журнала .his " + source, MissingSourceFailure(env_, source));
    }
    WarnOfReversedWindow();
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

  // Once the road is sure to export.
  void WarnOfReversedWindow() {
    if (std::optional<Failure> reversed = ReversedWindow(a_)) {
      Warn(env_, *reversed);
      emptyExplained_ = true;
    }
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
    if (exported.rows == 0 && !emptyExplained_) Warn(env_, EmptyExport(a_, exported.lastRecord));
  }

 public:
  // A failure that no stage handled: the operation the run was doing, what failed, and what
  // to do (a path of the command line at fault before the failure's own advice).
  Failure Unhandled(const std::string& cause, const std::string& advice) {
    Failure f{doing_ + ": " + cause, advice};
    try {
      if (std::optional<std::string> folder = FolderAsFileAdvice(env_, a_)) f.advice = *folder;
    } catch (...) {
    }
    return f;
  }

 private:
  Env& env_;
  Stages& stages_;
  Attributes a_;
  std::string doing_ = "разбор командной строки";
  // Why the export may hold no record was told already: a reversed window, a damaged history.
  bool emptyExplained_ = false;
};

// Whatever no stage handled: never an exit code that looks like success, never a failure
// without its cause. The console shows the one line; the cause and what to do go to the
// error output.
int GenericFailure(Env& env, const Failure& failure) {
  try {
    env.WriteLine("Что-то пошло не так.");
    Tell(env, kGenericFailure, failure);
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
    return GenericFailure(env, pipeline.Unhandled(e.what(), AdviceOf(e)));
  } catch (...) {
    return GenericFailure(env, pipeline.Unhandled("неизвестная ошибка", {}));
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
    return GenericFailure(env, Failure{e.what(), AdviceOf(e)});
  } catch (...) {
    return GenericFailure(env, Failure{"неизвестная ошибка", {}});
  }
}

}  // namespace histconv
