#include "export/version_fix.h"

#include <exception>

#include "common/error.h"
#include "export/context_reader.h"

namespace histconv {

std::optional<int64_t> RepointPumpItem(Env& env, HistoryOpener& opener, const std::string& dbPath) {
  std::optional<int64_t> id;
  try {
    sql::Connection db = opener.Open(dbPath);
    id = ContextReader(db).ParameterId("p_I");
  } catch (const std::exception&) {
    return std::nullopt;   // no "p_I" to re-point to: the export goes on as it is
  }
  if (!id || opener.ReadOnly()) return id;   // read-only: this export re-points, the file stays
  try {
    if (opener.Immutable(dbPath)) throw Error("база данных недоступна для записи");
    sql::Connection db(dbPath, sql::Connection::Mode::kReadWrite);
    sql::Statement update = db.Prepare("UPDATE ormelia SET id_dictionary = ? WHERE Name = 'iPump';");
    update.BindInt64(1, *id);
    update.Run();
  } catch (const std::exception& e) {
    // This export re-points the item all the same; the stored list stays as it was.
    env.WriteErrorLine("Исправление списка ormelia (iPump -> p_I) не сохранено в " + dbPath +
                       ": " + e.what());
  }
  return id;
}

}  // namespace histconv
