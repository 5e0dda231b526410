#include "histview/history.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "common/error.h"
#include "text/date_text.h"
#include "histview/parts/period.h"
#include "histview/parts/read_sqlite.h"

namespace histconv::view {

namespace {

using nlohmann::json;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Seconds from 0001-01-01 to 1970-01-01: the offset between Velkor::Moment and the charts'
// times.
int64_t UnixEpochSinceYear1() {
  static const int64_t offset = SecondsSinceYear1(DateTime{1970, 1, 1, 0, 0, 0});
  return offset;
}

int Digits(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// The time of a DTime cell: the stored form "yyyy.MM.dd HH:mm:ss" read directly, any other
// date-time form through the general reader.
std::optional<int64_t> CellTime(std::string_view text) {
  if (text.size() == 19 && text[4] == '.' && text[7] == '.' && text[10] == ' ' &&
      text[13] == ':' && text[16] == ':') {
    DateTime dt{Digits(text, 0, 4), Digits(text, 5, 2),  Digits(text, 8, 2),
                Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2)};
    if (dt.year >= 1 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 &&
        dt.day <= DaysInMonth(dt.year, dt.month) && dt.hour >= 0 && dt.hour < 24 &&
        dt.minute >= 0 && dt.minute < 60 && dt.second >= 0 && dt.second < 60) {
      return ToUnixSeconds(dt);
    }
    return std::nullopt;
  }
  if (auto dt = ParseDateTime(text)) return ToUnixSeconds(*dt);
  return std::nullopt;
}

std::string TimeText(int64_t unixSeconds) {
  auto dt = FromSecondsSinceYear1(unixSeconds + UnixEpochSinceYear1());
  return dt ? NormalisedText(*dt) : std::string();
}

// A cell as a number: integers and reals as stored, a text only when it is wholly a
// number; NULL and other texts give NaN.
double CellNumber(const sql::Statement& s, int column) {
  switch (s.ColumnType(column)) {
    case SQLITE_INTEGER: return static_cast<double>(s.ColumnInt64(column));
    case SQLITE_FLOAT: return s.ColumnDouble(column);
    case SQLITE_TEXT: {
      std::string_view text = s.ColumnTextView(column);
      double v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      return ec == std::errc() && end == text.data() + text.size() && std::isfinite(v) ? v
                                                                                       : kNaN;
    }
    default: return kNaN;
  }
}

std::optional<int64_t> CellInteger(const sql::Statement& s, int column) {
  if (s.ColumnType(column) == SQLITE_INTEGER) return s.ColumnInt64(column);
  const double v = CellNumber(s, column);
  if (std::isnan(v) || v != std::floor(v) || std::fabs(v) > 9e15) return std::nullopt;
  return static_cast<int64_t>(v);
}

bool TableExists(sql::Connection& db, const std::string& name) {
  sql::Statement s = db.Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?;");
  s.BindText(1, name);
  return s.Step();
}

std::set<std::string> TableColumns(sql::Connection& db, const std::string& table) {
  std::set<std::string> names;
  sql::Statement s = db.Prepare("PRAGMA table_info(" + sql::QuoteIdentifier(table) + ");");
  while (s.Step()) names.insert(s.CellText(1));
  return names;
}

std::string ColumnName(int64_t id) { return sql::QuoteIdentifier("p" + std::to_string(id)); }

json NumberOrNull(double v) { return std::isnan(v) ? json(nullptr) : json(v); }

}  // namespace

History::History(std::string dbPath, std::string sourceName)
    : dbPath_(std::move(dbPath)), sourceName_(std::move(sourceName)) {
  sql::Connection db = Open(sql::Connection::Access::kScan);
  try {
    db.Exec("SELECT count(*) FROM sqlite_master;");
  } catch (const std::exception& e) {
    throw Error("файл не является базой данных истории (SQLite): " + std::string(e.what()));
  }
  for (const char* table : {"params", "params_dictionary"}) {
    if (!TableExists(db, table)) {
      throw Error(std::string("в базе данных истории нет таблицы ") + table);
    }
  }
  ReadDictionaries(db);
  ReadIndex(db, PageParameters(db));
  ReadErrorHistory(db);
  BuildMeta(db);
}

sql::Connection History::Open(sql::Connection::Access access) const {
  sql::Connection db(dbPath_, sql::Connection::Mode::kReadOnly, access);
  // Statements name columns with double quotes: a missing one must fail, never turn into a
  // text literal.
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  return db;
}

void History::ReadDictionaries(sql::Connection& db) {
  {
    sql::Statement s = db.Prepare("SELECT ID, Name, Title, Units FROM params_dictionary;");
    while (s.Step()) {
      auto id = CellInteger(s, 0);
      if (!id) continue;
      Item item{1, *id, "p" + std::to_string(*id), s.CellText(1), s.CellText(2), s.CellText(3), 0};
      if (item.title.empty()) item.title = item.name;
      params_[*id] = item;
    }
  }
  const std::set<std::string> paramColumns = TableColumns(db, "params");
  for (auto it = params_.begin(); it != params_.end();) {
    if (paramColumns.count("p" + std::to_string(it->first)) == 0) it = params_.erase(it);
    else ++it;
  }
  hasSettings_ = TableExists(db, "settings") && TableExists(db, "settings_dictionary");
  if (hasSettings_) {
    const std::set<std::string> columns = TableColumns(db, "settings");
    sql::Statement s =
        db.Prepare("SELECT ID, Name, Title, Units, Transcript FROM settings_dictionary ORDER BY ID;");
    while (s.Step()) {
      auto id = CellInteger(s, 0);
      if (!id || columns.count("p" + std::to_string(*id)) == 0) continue;
      Item item{0, *id, "s" + std::to_string(*id), s.CellText(1), s.CellText(2), s.CellText(3),
                CellInteger(s, 4).value_or(0)};
      if (item.title.empty()) item.title = item.name;
      settings_[*id] = item;
      settingIds_.push_back(*id);
    }
  }
  auto texts = [&](const char* table, std::map<int64_t, std::string>& out) {
    if (!TableExists(db, table)) return;
    sql::Statement s = db.Prepare(std::string("SELECT ID, Title FROM ") + table + ";");
    while (s.Step()) {
      if (auto id = CellInteger(s, 0)) out[*id] = s.CellText(1);
    }
  };
  texts("events_dictionary", events_);
  texts("defenses_dictionary", defenses_);
  if (TableExists(db, "transcript")) {
    sql::Statement s = db.Prepare("SELECT id_transcript_list, Value, Title FROM transcript;");
    while (s.Step()) {
      auto list = CellInteger(s, 0);
      auto value = CellInteger(s, 1);
      if (list && value) transcripts_[*list][*value] = s.CellText(2);
    }
  }
  if (TableExists(db, "status_dictionary")) {
    sql::Statement s = db.Prepare("SELECT status_type, Id_bit, Title FROM status_dictionary;");
    while (s.Step()) {
      auto type = CellInteger(s, 0);
      auto bit = CellInteger(s, 1);
      if (type && bit && *bit >= 0 && *bit < 64) {
        statusBits_[static_cast<int>(*type)][static_cast<int>(*bit)] = s.CellText(2);
      }
    }
  }
}

std::vector<int64_t> History::PageParameters(sql::Connection& db) const {
  std::vector<int64_t> ids;
  auto add = [&](const std::string& sql) {
    sql::Statement s = db.Prepare(sql);
    while (s.Step()) {
      auto id = CellInteger(s, 0);
      if (id && params_.count(*id) && std::find(ids.begin(), ids.end(), *id) == ids.end()) {
        ids.push_back(*id);
      }
    }
  };
  if (TableExists(db, "chart") && TableExists(db, "chart_list")) {
    add("SELECT id_dictionary FROM chart WHERE dic = 1 AND id_chart_list IN "
        "(SELECT ID FROM chart_list) ORDER BY ID;");
  }
  if (ids.empty() && TableExists(db, "params_required")) {
    add("SELECT id_dictionary FROM params_required ORDER BY ID;");
  }
  if (TableExists(db, "bookmarks") && TableExists(db, "bookmarks_list")) {
    add("SELECT id_dictionary FROM bookmarks WHERE dic = 1 AND id_bm_group IN "
        "(SELECT ID FROM bookmarks_list) ORDER BY id_bm_group, ID;");
  }
  return ids;
}

void History::ReadIndex(sql::Connection& db, const std::vector<int64_t>& preload) {
  const std::set<std::string> columns = TableColumns(db, "params");
  for (const char* c : {"DTime", "ID_Events", "ID_Defenses"}) {
    if (columns.count(c) == 0) throw Error(std::string("в таблице params нет столбца ") + c);
  }
  // The rows to expect, from the row ids (the table's rowids are its record numbers): room
  // for all of them at once, since growing vectors of a million rows step by step copies
  // them and touches fresh memory at every step.
  uint64_t span = 0;
  {
    // Two subqueries: each reads one end of the table's tree; min() and max() in one
    // aggregate would read the whole table.
    sql::Statement s = db.Prepare(
        "SELECT (SELECT min(rowid) FROM params), (SELECT max(rowid) FROM params);");
    if (s.Step() && s.ColumnType(0) == SQLITE_INTEGER) {
      span = static_cast<uint64_t>(s.ColumnInt64(1)) - static_cast<uint64_t>(s.ColumnInt64(0)) + 1;
    }
  }
  const size_t expected = span <= (uint64_t{1} << 26) ? static_cast<size_t>(span) : 0;
  // As many of the page's columns as the cache holds; the others are loaded on first use.
  std::vector<int64_t> ids = preload;
  const uint64_t fit = cacheBudget_ / (sizeof(double) * std::max<uint64_t>(span, 1));
  if (ids.size() > fit) ids.resize(static_cast<size_t>(fit));
  std::string sql = "SELECT rowid, DTime, ID_Events, ID_Defenses";
  for (int64_t id : ids) sql += ", " + ColumnName(id);
  sql::Statement s = db.Prepare(sql + " FROM params ORDER BY rowid;");
  std::vector<std::shared_ptr<Column>> loaded(ids.size());
  for (auto& c : loaded) c = std::make_shared<Column>();
  index_.times.reserve(expected);
  index_.rowids.reserve(expected);
  for (auto& c : loaded) c->values.reserve(expected);
  while (s.Step()) {
    std::optional<int64_t> t = CellTime(s.ColumnTextView(1));
    if (!t) {
      ++unreadableTimes_;
      continue;
    }
    const int64_t event = CellInteger(s, 2).value_or(0);
    const int64_t defense = CellInteger(s, 3).value_or(0);
    if (event != 0 || defense != 0) markers_.push_back({*t, event, defense});
    index_.times.push_back(*t);
    index_.rowids.push_back(s.ColumnInt64(0));
    for (size_t k = 0; k < loaded.size(); ++k) {
      loaded[k]->values.push_back(CellNumber(s, static_cast<int>(k) + 4));
    }
  }
  if (std::is_sorted(index_.times.begin(), index_.times.end())) {
    // Rows in time order: the columns read on the way are the cache's first entries.
    for (size_t k = 0; k < loaded.size(); ++k) {
      loaded[k]->values.shrink_to_fit();
      cache_["params:" + std::to_string(ids[k])] = loaded[k];
    }
  } else {
    // Rows recorded out of time order: the index and the columns read on the way are put
    // in time order.
    std::vector<size_t> order(index_.times.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return index_.times[a] < index_.times[b]; });
    TimeIndex sorted;
    sorted.rowidOrder = false;
    sorted.times.reserve(order.size());
    sorted.rowids.reserve(order.size());
    for (size_t i : order) {
      sorted.times.push_back(index_.times[i]);
      sorted.rowids.push_back(index_.rowids[i]);
    }
    index_.times.swap(sorted.times);
    index_.rowids.swap(sorted.rowids);
    index_.rowidOrder = false;
    for (size_t k = 0; k < loaded.size(); ++k) {
      auto column = std::make_shared<Column>();
      column->values.reserve(order.size());
      for (size_t i : order) column->values.push_back(loaded[k]->values[i]);
      loaded[k].reset();
      cache_["params:" + std::to_string(ids[k])] = std::move(column);
    }
    std::stable_sort(markers_.begin(), markers_.end(),
                     [](const Marker& a, const Marker& b) { return a.time < b.time; });
  }
  index_.times.shrink_to_fit();
  index_.rowids.shrink_to_fit();
  markers_.shrink_to_fit();
}

void History::ReadErrorHistory(sql::Connection& db) {
  if (!TableExists(db, "erhist")) return;
  const std::set<std::string> columns = TableColumns(db, "erhist");
  if (columns.count("DTime") == 0) return;
  sql::Statement s = db.Prepare("SELECT rowid, DTime FROM erhist;");
  std::vector<std::pair<int64_t, int64_t>> rows;
  while (s.Step()) {
    if (auto t = CellTime(s.ColumnTextView(1))) rows.emplace_back(*t, s.ColumnInt64(0));
  }
  if (rows.empty()) return;
  erhistIndex_.rowidOrder = std::is_sorted(rows.begin(), rows.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [t, rowid] : rows) {
    erhistIndex_.times.push_back(t);
    erhistIndex_.rowids.push_back(rowid);
  }
  hasErhist_ = true;
}

std::optional<Item> History::FindItem(int dic, int64_t id) const {
  const auto& dictionary = dic == 0 ? settings_ : params_;
  auto it = dictionary.find(id);
  if (it == dictionary.end()) return std::nullopt;
  return it->second;
}

namespace {

json ItemJson(const Item& item) {
  return json{{"key", item.key}, {"dic", item.dic},     {"id", item.id},
              {"name", item.name}, {"title", item.title}, {"units", item.units}};
}

}  // namespace

void History::BuildMeta(sql::Connection& db) {
  json problems = json::array();
  json header;
  header["source"] = sourceName_;
  header["records"] = RecordCount();
  if (unreadableTimes_ > 0) {
    problems.push_back("строк params без читаемого времени: " + std::to_string(unreadableTimes_) +
                       " (не показаны)");
  }
  if (auto whole = Whole()) {
    header["first"] = TimeText(whole->from);
    header["last"] = TimeText(whole->to);
    header["from"] = whole->from;
    header["to"] = whole->to;
  }
  // The settings snapshot: the ormelia settings items of the last settings row; entries 0,
  // 2 and 3 are the well, cluster and field numbers.
  try {
    std::vector<std::pair<std::string, int64_t>> items;
    sql::Statement s = db.Prepare("SELECT Name, id_dictionary FROM ormelia WHERE dic = 0;");
    while (s.Step()) {
      auto id = CellInteger(s, 1);
      if (!id) throw Error("ormelia: id_dictionary is not an integer");
      items.emplace_back(s.CellText(0), *id);
    }
    if (!items.empty()) {
      std::string columns;
      for (const auto& [name, id] : items) columns += (columns.empty() ? "" : ", ") + ColumnName(id);
      sql::Statement last = db.Prepare("SELECT " + columns +
                                       " FROM settings WHERE id = (SELECT MAX(id) FROM settings);");
      if (last.Step()) {
        json snapshot = json::array();
        for (int i = 0; i < last.ColumnCount(); ++i) {
          const double v = CellNumber(last, i);
          snapshot.push_back(json{{"name", items[static_cast<size_t>(i)].first},
                                  {"value", NumberOrNull(std::isnan(v) ? v : std::nearbyint(v))}});
        }
        header["snapshot"] = snapshot;
        const char* keys[] = {"well", nullptr, "cluster", "field"};
        for (size_t k = 0; k < 4 && k < snapshot.size(); ++k) {
          if (keys[k]) header[keys[k]] = snapshot[k]["value"];
        }
      }
    }
  } catch (const std::exception& e) {
    problems.push_back(std::string("номера скважины, куста и месторождения не прочитаны: ") +
                       e.what());
  }
  // The controller version: the "Version" parameter of the last record.
  for (const auto& [id, item] : params_) {
    if (item.name != "Version") continue;
    sql::Statement s = db.Prepare("SELECT " + ColumnName(id) +
                                  " FROM params WHERE rowid = (SELECT MAX(rowid) FROM params);");
    if (s.Step()) {
      const double v = CellNumber(s, 0);
      if (!std::isnan(v)) header["version"] = static_cast<int64_t>(std::nearbyint(v));
    }
    break;
  }

  // Charts: one panel per chart_list row with the items of its chart rows.
  json charts = json::array();
  auto readItems = [&](const std::string& sql, int64_t group, json& out, json& notes) {
    sql::Statement s = db.Prepare(sql);
    s.BindInt64(1, group);
    while (s.Step()) {
      auto dic = CellInteger(s, 0);
      auto id = CellInteger(s, 1);
      std::optional<Item> item;
      if (dic && id && (*dic == 0 || *dic == 1)) item = FindItem(static_cast<int>(*dic), *id);
      if (!item) {
        notes.push_back("элемент dic=" + s.CellText(0) + " id=" + s.CellText(1) +
                        " не найден в словарях");
        continue;
      }
      out.push_back(ItemJson(*item));
    }
  };
  if (TableExists(db, "chart_list") && TableExists(db, "chart")) {
    sql::Statement list = db.Prepare("SELECT ID, Name, Title FROM chart_list ORDER BY ID;");
    while (list.Step()) {
      auto id = CellInteger(list, 0);
      if (!id) continue;
      json chart{{"name", list.CellText(1)}, {"title", list.CellText(2)},
                 {"items", json::array()}, {"problems", json::array()}};
      if (chart["title"].get<std::string>().empty()) chart["title"] = chart["name"];
      readItems("SELECT dic, id_dictionary FROM chart WHERE id_chart_list = ? ORDER BY ID;", *id,
                chart["items"], chart["problems"]);
      for (const auto& p : chart["problems"]) {
        problems.push_back("график «" + chart["title"].get<std::string>() + "»: " +
                           p.get<std::string>());
      }
      charts.push_back(chart);
    }
  }
  if (charts.empty()) {
    // No chart defined: one panel per required parameter.
    if (TableExists(db, "params_required")) {
      sql::Statement s = db.Prepare("SELECT id_dictionary FROM params_required ORDER BY ID;");
      while (s.Step()) {
        auto id = CellInteger(s, 0);
        std::optional<Item> item = id ? FindItem(1, *id) : std::nullopt;
        if (!item) continue;
        charts.push_back(json{{"name", item->name}, {"title", item->title},
                              {"items", json::array({ItemJson(*item)})},
                              {"problems", json::array()}});
      }
    }
  }

  json bookmarks = json::array();
  if (TableExists(db, "bookmarks_list") && TableExists(db, "bookmarks")) {
    sql::Statement list = db.Prepare("SELECT ID, Name, Title FROM bookmarks_list ORDER BY ID;");
    while (list.Step()) {
      auto id = CellInteger(list, 0);
      if (!id) continue;
      json group{{"name", list.CellText(1)}, {"title", list.CellText(2)},
                 {"items", json::array()}, {"problems", json::array()}};
      if (group["title"].get<std::string>().empty()) group["title"] = group["name"];
      readItems("SELECT dic, id_dictionary FROM bookmarks WHERE id_bm_group = ? ORDER BY ID;",
                *id, group["items"], group["problems"]);
      bookmarks.push_back(group);
    }
  }

  if (TableExists(db, "grid_params")) {
    sql::Statement s = db.Prepare("SELECT id_dictionary FROM grid_params ORDER BY ID;");
    while (s.Step()) {
      auto id = CellInteger(s, 0);
      if (id && params_.count(*id)) gridIds_.push_back(*id);
    }
  }
  if (gridIds_.empty()) {
    for (const auto& [id, item] : params_) gridIds_.push_back(id);
  }

  json params = json::object();
  for (const auto& [id, item] : params_) params[item.key] = ItemJson(item);
  json erhist = json::array();
  if (hasErhist_) {
    for (const auto& [id, item] : params_) {
      Item e = item;
      e.dic = 2;
      e.key = "e" + std::to_string(id);
      erhist.push_back(ItemJson(e));
    }
  }
  int64_t settingRows = 0;
  if (hasSettings_) {
    sql::Statement s = db.Prepare("SELECT count(*) FROM settings;");
    if (s.Step()) settingRows = s.ColumnInt64(0);
  }
  meta_ = json{{"header", header},
               {"charts", charts},
               {"bookmarks", bookmarks},
               {"params", params},
               {"errorHistory", json{{"rows", erhistIndex_.times.size()}, {"items", erhist}}},
               {"settingRows", settingRows},
               {"markers", markers_.size()},
               {"problems", problems}};
}

std::optional<Window> History::Whole() const {
  if (times_.empty()) return std::nullopt;
  return Window{times_.front(), times_.back()};
}

Window History::CheckWindow(int64_t from, int64_t to) const {
  auto whole = Whole();
  if (!whole) throw RequestError("в истории нет записей");
  if (to < whole->from || from > whole->to) {
    throw RequestError("окно " + TimeText(from) + " — " + TimeText(to) +
                       " лежит вне истории (" + TimeText(whole->from) + " — " +
                       TimeText(whole->to) + ")");
  }
  if (from > to) throw RequestError("начало окна позже его конца");
  auto moment = [](int64_t t) {
    auto m = Velkor::Moment::FromSecondsSinceYear1(t + UnixEpochSinceYear1());
    if (!m) throw RequestError("время вне календаря");
    return *m;
  };
  Velkor::Period period;
  period.SetAbsStart(moment(whole->from));
  period.SetAbsStop(moment(whole->to));
  // The user window inside the absolute one; a bound beyond the history is cut to it.
  if (period.SetUserAbsStart(moment(std::max(from, whole->from))) != 0 ||
      period.SetUserAbsStop(moment(std::min(to, whole->to))) != 0) {
    throw RequestError("окно вне истории");
  }
  return Window{period.UserAbsStart().SecondsSinceYear1() - UnixEpochSinceYear1(),
                period.UserAbsStop().SecondsSinceYear1() - UnixEpochSinceYear1()};
}

Window History::ParseWindow(const std::string& from, const std::string& to) const {
  auto whole = Whole();
  if (!whole) throw RequestError("в истории нет записей");
  auto bound = [](const std::string& text, int64_t fallback) {
    if (text.find_first_not_of(" \t") == std::string::npos) return fallback;
    std::optional<DateTime> dt = ParseDateTime(WindowBound(text));
    if (!dt) {
      throw RequestError("«" + text +
                         "» не является датой и временем (например 2016.10.25_12-00-00, "
                         "2016.10.25 12:00 или 25.10.2016)");
    }
    return ToUnixSeconds(*dt);
  };
  return CheckWindow(bound(from, whole->from), bound(to, whole->to));
}

std::pair<size_t, size_t> History::Range(const TimeIndex& index, Window window) {
  auto begin = std::lower_bound(index.times.begin(), index.times.end(), window.from);
  auto end = std::upper_bound(begin, index.times.end(), window.to);
  return {static_cast<size_t>(begin - index.times.begin()),
          static_cast<size_t>(end - index.times.begin())};
}

std::vector<std::shared_ptr<const History::Column>> History::Lookup(
    const std::string& table, const std::vector<int64_t>& ids) {
  std::vector<std::shared_ptr<const Column>> out(ids.size());
  std::lock_guard lock(cacheMutex_);
  ++useClock_;
  for (size_t k = 0; k < ids.size(); ++k) {
    auto it = cache_.find(table + ":" + std::to_string(ids[k]));
    if (it == cache_.end()) continue;
    it->second->lastUse = useClock_;
    out[k] = it->second;
  }
  return out;
}

size_t History::LoadedColumns() {
  std::lock_guard lock(cacheMutex_);
  return cache_.size();
}

std::vector<std::vector<double>> History::ReadWindow(
    const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids,
    const std::vector<std::shared_ptr<const Column>>& loaded, size_t begin, size_t end) const {
  std::vector<std::vector<double>> out(ids.size());
  std::vector<size_t> read;   // the columns to read (not in memory)
  for (size_t k = 0; k < ids.size(); ++k) {
    if (loaded[k]) {
      out[k].assign(loaded[k]->values.begin() + static_cast<std::ptrdiff_t>(begin),
                    loaded[k]->values.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
      out[k].assign(end - begin, kNaN);
      read.push_back(k);
    }
  }
  if (read.empty() || begin >= end) return out;
  std::string sql = "SELECT rowid";
  for (size_t k : read) sql += ", " + ColumnName(ids[k]);
  sql += " FROM " + table + " WHERE rowid BETWEEN ? AND ? ORDER BY rowid;";
  sql::Connection db = Open(sql::Connection::Access::kScan);
  sql::Statement s = db.Prepare(sql);
  s.BindInt64(1, index.rowids[begin]);
  s.BindInt64(2, index.rowids[end - 1]);
  size_t next = begin;
  while (s.Step()) {
    // Rows without a readable time lie between the window's row ids but not in the index.
    const int64_t rowid = s.ColumnInt64(0);
    while (next < end && index.rowids[next] < rowid) ++next;
    if (next >= end || index.rowids[next] != rowid) continue;
    for (size_t m = 0; m < read.size(); ++m) {
      out[read[m]][next - begin] = CellNumber(s, static_cast<int>(m) + 1);
    }
    ++next;
  }
  return out;
}

std::vector<std::shared_ptr<const History::Column>> History::Columns(
    const std::string& table, const TimeIndex& index, const std::vector<int64_t>& ids) {
  std::vector<std::shared_ptr<const Column>> out(ids.size());
  std::vector<size_t> missing;
  auto lookup = [&] {
    missing.clear();
    std::lock_guard lock(cacheMutex_);
    ++useClock_;
    for (size_t k = 0; k < ids.size(); ++k) {
      auto it = cache_.find(table + ":" + std::to_string(ids[k]));
      if (it != cache_.end()) {
        it->second->lastUse = useClock_;
        out[k] = it->second;
      } else {
        missing.push_back(k);
      }
    }
  };
  lookup();
  if (missing.empty()) return out;
  std::lock_guard load(loadMutex_);
  lookup();   // another request may have loaded them meanwhile
  if (missing.empty()) return out;

  // One pass over the table for every missing column.
  std::string sql = "SELECT rowid";
  for (size_t k : missing) sql += ", " + ColumnName(ids[k]);
  sql += " FROM " + table + (index.rowidOrder ? " ORDER BY rowid;" : ";");
  std::vector<std::shared_ptr<Column>> loaded(missing.size());
  for (auto& c : loaded) {
    c = std::make_shared<Column>();
    c->values.assign(index.times.size(), kNaN);
  }
  std::unordered_map<int64_t, size_t> position;
  if (!index.rowidOrder) {
    position.reserve(index.rowids.size());
    for (size_t i = 0; i < index.rowids.size(); ++i) position[index.rowids[i]] = i;
  }
  sql::Connection db = Open(sql::Connection::Access::kScan);
  sql::Statement s = db.Prepare(sql);
  size_t next = 0;
  while (s.Step()) {
    const int64_t rowid = s.ColumnInt64(0);
    size_t at;
    if (index.rowidOrder) {
      // Rows without a readable time are not in the index: skip them.
      while (next < index.rowids.size() && index.rowids[next] < rowid) ++next;
      if (next >= index.rowids.size() || index.rowids[next] != rowid) continue;
      at = next++;
    } else {
      auto it = position.find(rowid);
      if (it == position.end()) continue;
      at = it->second;
    }
    for (size_t k = 0; k < loaded.size(); ++k) {
      loaded[k]->values[at] = CellNumber(s, static_cast<int>(k) + 1);
    }
  }
  {
    std::lock_guard lock(cacheMutex_);
    ++useClock_;
    for (size_t m = 0; m < missing.size(); ++m) {
      loaded[m]->lastUse = useClock_;
      cache_[table + ":" + std::to_string(ids[missing[m]])] = loaded[m];
      out[missing[m]] = loaded[m];
    }
    TrimCache();
  }
  return out;
}

void History::TrimCache() {
  // Least recently used columns go first; the ones just used stay even over the budget
  // (requests hold their own references).
  size_t total = 0;
  for (const auto& [key, c] : cache_) total += c->values.size() * sizeof(double);
  while (total > cacheBudget_) {
    auto oldest = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->second->lastUse == useClock_) continue;
      if (oldest == cache_.end() || it->second->lastUse < oldest->second->lastUse) oldest = it;
    }
    if (oldest == cache_.end()) break;
    total -= oldest->second->values.size() * sizeof(double);
    cache_.erase(oldest);
  }
}

json History::Series(const std::vector<std::string>& keys, Window window, int pixels) {
  if (pixels < 1 || pixels > 20000) {
    throw RequestError("число точек должно быть от 1 до 20000");
  }
  if (keys.size() > 256) throw RequestError("слишком много рядов в одном запросе");
  window = CheckWindow(window.from, window.to);
  json out{{"from", window.from}, {"to", window.to}};
  // Parameters and error history parameters, each set on its own time axis.
  for (const char kind : {'p', 'e'}) {
    std::vector<int64_t> ids;
    std::vector<std::string> names;
    for (const std::string& key : keys) {
      if (key.size() < 2 || key[0] != kind) continue;
      int64_t id = 0;
      auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), id);
      if (ec != std::errc() || end != key.data() + key.size() || params_.count(id) == 0) {
        throw RequestError("неизвестный ряд " + key);
      }
      ids.push_back(id);
      names.push_back(key);
    }
    for (const std::string& key : keys) {
      if (key.empty() || (key[0] != 'p' && key[0] != 'e')) throw RequestError("неизвестный ряд " + key);
    }
    if (kind == 'e' && !hasErhist_) {
      if (!ids.empty()) throw RequestError("в истории нет журнала ошибок (erhist)");
      continue;
    }
    const TimeIndex& index = kind == 'p' ? index_ : erhistIndex_;
    const std::string table = kind == 'p' ? "params" : "erhist";
    auto [begin, end] = Range(index, window);
    std::vector<std::shared_ptr<const Column>> columns = Lookup(table, ids);
    const bool missing =
        std::any_of(columns.begin(), columns.end(), [](const auto& c) { return c == nullptr; });
    Reduction r;
    if (missing && index.rowidOrder && end - begin <= windowRows_) {
      // A narrow window of columns not in memory: its rows alone, read by row id.
      std::vector<std::vector<double>> values = ReadWindow(table, index, ids, columns, begin, end);
      std::vector<const std::vector<double>*> series;
      for (const auto& v : values) series.push_back(&v);
      const std::vector<int64_t> times(index.times.begin() + static_cast<std::ptrdiff_t>(begin),
                                       index.times.begin() + static_cast<std::ptrdiff_t>(end));
      r = ReduceMinMax(times, 0, times.size(), series, window.from, window.to, pixels);
    } else {
      if (missing) columns = Columns(table, index, ids);
      std::vector<const std::vector<double>*> series;
      for (const auto& c : columns) series.push_back(&c->values);
      r = ReduceMinMax(index.times, begin, end, series, window.from, window.to, pixels);
    }
    json set{{"x", r.x}, {"rows", end - begin}, {"reduced", r.reduced}, {"series", json::object()}};
    for (size_t k = 0; k < names.size(); ++k) {
      json values = json::array();
      for (double v : r.y[k]) values.push_back(NumberOrNull(v));
      set["series"][names[k]] = std::move(values);
    }
    out[kind == 'p' ? "params" : "errorHistory"] = std::move(set);
  }
  return out;
}

json History::Markers(Window window, int limit) const {
  window = CheckWindow(window.from, window.to);
  auto begin = std::lower_bound(markers_.begin(), markers_.end(), window.from,
                                [](const Marker& m, int64_t t) { return m.time < t; });
  auto end = std::upper_bound(begin, markers_.end(), window.to,
                              [](int64_t t, const Marker& m) { return t < m.time; });
  const size_t count = static_cast<size_t>(end - begin);
  const size_t shown = std::min<size_t>(count, static_cast<size_t>(std::max(limit, 0)));
  json list = json::array();
  for (size_t k = 0; k < shown; ++k) {
    // Spread evenly over the window's markers when there are more than the limit.
    const Marker& m = *(begin + static_cast<std::ptrdiff_t>(shown == count ? k : k * count / shown));
    json item{{"t", m.time}, {"time", TimeText(m.time)}};
    std::string title;
    if (m.event != 0) {
      item["event"] = m.event;
      title = EventText(m.event);
    }
    if (m.defense != 0) {
      item["defense"] = m.defense;
      title += (title.empty() ? "" : "; ") + std::string("защита: ") + DefenseText(m.defense);
    }
    item["title"] = title;
    list.push_back(std::move(item));
  }
  return json{{"total", count}, {"markers", list}};
}

std::string History::EventText(int64_t code) const {
  auto it = events_.find(code);
  return it != events_.end() ? it->second : "событие " + std::to_string(code);
}

std::string History::DefenseText(int64_t code) const {
  auto it = defenses_.find(code);
  return it != defenses_.end() ? it->second : "защита " + std::to_string(code);
}

std::string History::StatusText(int type, int64_t code) const {
  auto bits = statusBits_.find(type);
  if (bits == statusBits_.end()) return std::to_string(code);
  std::string text;
  for (const auto& [bit, title] : bits->second) {
    if ((static_cast<uint64_t>(code) >> bit) & 1u) text += (text.empty() ? "" : ", ") + title;
  }
  return text.empty() ? (code == 0 ? "" : std::to_string(code)) : text;
}

std::string History::SettingText(const Item& item, double value) const {
  if (std::isnan(value)) return "";
  std::string number;
  {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    number.assign(buffer, ec == std::errc() ? end : buffer);
  }
  if (item.transcript != 0 && value == std::floor(value)) {
    auto list = transcripts_.find(item.transcript);
    if (list != transcripts_.end()) {
      auto text = list->second.find(static_cast<int64_t>(value));
      if (text != list->second.end()) return text->second + " (" + number + ")";
    }
  }
  return number;
}

json History::GridPage(Window window, int64_t offset, int limit) const {
  if (limit < 1 || limit > 1000) throw RequestError("строк на странице должно быть от 1 до 1000");
  if (offset < 0) throw RequestError("смещение не может быть отрицательным");
  window = CheckWindow(window.from, window.to);
  auto [begin, end] = Range(index_, window);
  const int64_t total = static_cast<int64_t>(end - begin);
  json columns = json::array({json{{"key", "time"}, {"title", "Время"}, {"units", ""}},
                              json{{"key", "event"}, {"title", "Событие"}, {"units", ""}},
                              json{{"key", "defense"}, {"title", "Защита"}, {"units", ""}},
                              json{{"key", "ksu"}, {"title", "Состояние КСУ"}, {"units", ""}},
                              json{{"key", "pupch"}, {"title", "Состояние ПУПЧ"}, {"units", ""}}});
  for (int64_t id : gridIds_) {
    const Item& item = params_.at(id);
    columns.push_back(json{{"key", item.key}, {"title", item.title}, {"units", item.units}});
  }
  json rows = json::array();
  const size_t first = begin + static_cast<size_t>(std::min<int64_t>(offset, total));
  const size_t last = std::min(end, first + static_cast<size_t>(limit));
  if (first < last) {
    // The page's rows by row id, through the grid loader's query into a table.
    std::string sql = "SELECT rowid, DTime, ID_Events, ID_Defenses, KOD_KSU, KOD_PUPCH";
    for (int64_t id : gridIds_) sql += ", " + ColumnName(id);
    sql += " FROM params WHERE rowid IN (";
    for (size_t i = first; i < last; ++i) {
      sql += (i == first ? "" : ",") + std::to_string(index_.rowids[i]);
    }
    sql += ");";
    DataTable table = ReadSqlite::GetData(dbPath_, sql);
    std::unordered_map<std::string, const std::vector<std::string>*> byRowid;
    for (const auto& row : table.rows) byRowid[row[0]] = &row;
    auto code = [](const std::string& text) -> int64_t {
      int64_t v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      return ec == std::errc() && end == text.data() + text.size() ? v : 0;
    };
    for (size_t i = first; i < last; ++i) {
      auto it = byRowid.find(std::to_string(index_.rowids[i]));
      if (it == byRowid.end()) continue;
      const auto& r = *it->second;
      json row = json::array();
      row.push_back(r[1]);
      const int64_t event = code(r[2]), defense = code(r[3]);
      row.push_back(event != 0 ? EventText(event) : "");
      row.push_back(defense != 0 ? DefenseText(defense) : "");
      row.push_back(StatusText(1, code(r[4])));
      row.push_back(StatusText(2, code(r[5])));
      for (size_t c = 6; c < r.size(); ++c) row.push_back(r[c]);
      rows.push_back(json{{"t", index_.times[i]}, {"cells", row}});
    }
  }
  return json{{"total", total}, {"offset", offset}, {"columns", columns}, {"rows", rows}};
}

json History::SettingChanges(int64_t offset, int limit) const {
  if (limit < 1 || limit > 1000) throw RequestError("строк на странице должно быть от 1 до 1000");
  if (offset < 0) throw RequestError("смещение не может быть отрицательным");
  json rows = json::array();
  int64_t total = 0;
  if (hasSettings_) {
    sql::Connection db = Open(sql::Connection::Access::kAny);
    {
      sql::Statement count = db.Prepare("SELECT count(*) FROM settings;");
      if (count.Step()) total = count.ColumnInt64(0);
    }
    std::string sql = "SELECT ID, User_interface, User_right, Id_settings_dic, Value_old, Value_new";
    for (int64_t id : settingIds_) sql += ", " + ColumnName(id);
    // One row before the page, to tell what the first row of the page changed.
    const int64_t start = std::max<int64_t>(offset - 1, 0);
    sql += " FROM settings ORDER BY rowid LIMIT " + std::to_string(limit + (offset > 0 ? 1 : 0)) +
           " OFFSET " + std::to_string(start) + ";";
    sql::Statement s = db.Prepare(sql);
    std::vector<double> previous;
    bool havePrevious = false;
    int64_t n = start;
    while (s.Step()) {
      std::vector<double> current;
      for (size_t k = 0; k < settingIds_.size(); ++k) {
        current.push_back(CellNumber(s, static_cast<int>(k) + 6));
      }
      if (n >= offset) {
        json changes = json::array();
        auto addChange = [&](const Item& item, double from, double to) {
          changes.push_back(json{{"key", item.key},
                                 {"title", item.title},
                                 {"units", item.units},
                                 {"from", NumberOrNull(from)},
                                 {"to", NumberOrNull(to)},
                                 {"fromText", SettingText(item, from)},
                                 {"toText", SettingText(item, to)}});
        };
        if (havePrevious) {
          for (size_t k = 0; k < settingIds_.size(); ++k) {
            const double a = previous[k], b = current[k];
            if (a == b || (std::isnan(a) && std::isnan(b))) continue;
            addChange(settings_.at(settingIds_[k]), a, b);
          }
        } else if (auto id = CellInteger(s, 3); id && settings_.count(*id)) {
          // The first row: the change it records itself.
          addChange(settings_.at(*id), CellNumber(s, 4), CellNumber(s, 5));
        }
        json row{{"n", n + 1},
                 {"id", s.CellText(0)},
                 {"operator", s.CellText(1)},
                 {"access", s.CellText(2)},
                 {"changes", changes}};
        if (auto id = CellInteger(s, 3); id && settings_.count(*id)) {
          row["recorded"] = settings_.at(*id).title;
        }
        rows.push_back(std::move(row));
      }
      previous = std::move(current);
      havePrevious = true;
      ++n;
    }
  }
  return json{{"total", total}, {"offset", offset}, {"rows", rows}};
}

}  // namespace histconv::view
