#include "export/export_statement.h"

#include <algorithm>

#include "common/error.h"

namespace histconv {

std::vector<std::string> ReadElementList(ContextReader& reader) {
  std::vector<std::string> list{"date"};
  for (std::string& name : reader.ItemNames()) list.push_back(std::move(name));
  return list;
}

std::vector<int64_t> ParameterIds(const std::vector<ContextItem>& items,
                                  std::optional<int64_t> pump) {
  std::vector<int64_t> ids;
  for (const ContextItem& item : items) {
    std::optional<int64_t> id = item.id;
    // The re-pointed item names p_I whether or not the fix could be stored.
    if (pump && item.name == "iPump") id = pump;
    if (!id) throw Error("ormelia: id_dictionary параметра не является целым числом");
    ids.push_back(*id);
  }
  if (ids.empty()) throw Error("в списке ormelia нет ни одного параметра");
  return ids;
}

std::string ParameterColumns(const std::vector<ContextItem>& items, std::optional<int64_t> pump) {
  std::string list;
  for (int64_t id : ParameterIds(items, pump)) {
    if (!list.empty()) list += ',';
    list += DictionaryColumn(id);
  }
  return list;
}

std::string WindowCondition(const std::optional<std::string>& begin,
                            const std::optional<std::string>& end) {
  if (begin && end) return " WHERE DTime >= ? AND DTime <= ?";
  if (begin) return " WHERE DTime >= ?";
  if (end) return " WHERE DTime <= ?";
  return "";
}

std::string ExportStatement(const std::string& columns, const std::optional<std::string>& begin,
                            const std::optional<std::string>& end) {
  return "SELECT DTime ," + columns + "  FROM params" + WindowCondition(begin, end);
}

void BindWindow(sql::Statement& statement, const std::optional<std::string>& begin,
                const std::optional<std::string>& end) {
  std::vector<const std::string*> bounds;
  if (begin) bounds.push_back(&*begin);
  if (end) bounds.push_back(&*end);
  const int count = std::min<int>(statement.ParameterCount(), static_cast<int>(bounds.size()));
  for (int i = 0; i < count; ++i) statement.BindText(i + 1, *bounds[i]);
}

std::string LatestTime(sql::Connection& db, const std::string& statement,
                       const std::optional<std::string>& begin,
                       const std::optional<std::string>& end) {
  sql::Statement last = db.Prepare("SELECT MAX(DTime) FROM (" + statement + ");");
  BindWindow(last, begin, end);
  return last.Step() ? last.CellText(0) : std::string();
}

std::string LatestTime(sql::Connection& db, const std::string& statement,
                       const std::optional<std::string>& begin,
                       const std::optional<std::string>& end, ParamsFeed& feed) {
  sql::Statement last = db.Prepare("SELECT MAX(DTime) FROM (" + statement + ");");
  BindWindow(last, begin, end);
  std::string latest;
  bool any = false;
  feed.ForEachRow({}, [&](const FeedRow& row) {
    if (!InExportWindow(row.time, begin, end)) return;
    if (!any || row.time > latest) latest.assign(row.time);
    any = true;
  });
  return latest;
}

}  // namespace histconv
