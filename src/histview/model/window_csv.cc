#include "histview/model/window_csv.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "histview/store/cells.h"
#include "histview/store/tables.h"

namespace histconv::view {

namespace {

constexpr size_t kBlockRows = 1000;

// dd.MM.yyyy HH:mm:ss of the history's own clock, from its yyyy.MM.dd HH:mm:ss.
std::string StationTime(int64_t t) {
  const std::string text = TimeText(t);
  if (text.size() != 19) return text;
  return text.substr(8, 2) + "." + text.substr(5, 2) + "." + text.substr(0, 4) + text.substr(10);
}

// The shortest text that reads back as the same number, with a decimal comma.
std::string DecimalComma(double v) {
  if (std::isnan(v)) return {};
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return text;
}

// A text field. Titles come from the history's dictionaries, that is from the input file:
// one that begins as a formula would ("=", "+", "-", "@", a tab or CR) gets a leading "'",
// which spreadsheets read as "this is text", so that it is shown and never run. In quotes
// when it holds the separator, a quote or a line end.
std::string TextField(const std::string& text) {
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  std::string field = text;
  if (!field.empty() && kFormulaStarts.find(field.front()) != std::string_view::npos) {
    field.insert(0, 1, '\'');
  }
  if (field.find_first_of(";\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string BoundName(int64_t t) {
  std::string text = TimeText(t);   // 2016.10.25 00:00:00
  for (char& c : text) {
    if (c == ' ') c = '_';
    if (c == ':') c = '-';
  }
  return text;
}

}  // namespace

WindowCsv::WindowCsv(const std::string& dbPath, const TimeIndex& index,
                     const Dictionaries& dictionaries, const std::vector<std::string>& keys,
                     Window window)
    : dbPath_(dbPath), index_(index), window_(window) {
  if (keys.empty()) throw RequestError("не выбран ни один параметр для CSV");
  if (keys.size() > kMaxColumns) {
    throw RequestError("слишком много столбцов для CSV: " + std::to_string(keys.size()) +
                       " (не больше " + std::to_string(kMaxColumns) + ")");
  }
  for (const std::string& key : keys) {
    int64_t id = 0;
    const char* begin = key.data() + 1;
    auto [end, ec] = std::from_chars(begin, key.data() + key.size(), id);
    auto it = dictionaries.params.find(id);
    if (key.size() < 2 || key[0] != 'p' || ec != std::errc() || end != key.data() + key.size() ||
        it == dictionaries.params.end()) {
      throw RequestError("неизвестный параметр " + key);
    }
    items_.push_back(&it->second);
  }
}

std::string WindowCsv::FileName() const {
  return BoundName(window_.from) + "_" + BoundName(window_.to) + ".csv";
}

void WindowCsv::Write(const std::function<bool(std::string_view)>& write) const {
  std::string out = "\xEF\xBB\xBF" "Время";
  for (const Item* item : items_) {
    out += ';';
    out += TextField(item->units.empty() ? item->title : item->title + ", " + item->units);
  }
  out += "\r\n";
  if (!write(out)) return;
  const auto [begin, end] = Range(index_, window_);
  if (begin >= end) return;
  sql::Connection db = OpenHistory(dbPath_, sql::Connection::Access::kAny);
  std::string columns = "SELECT rowid";
  for (const Item* item : items_) columns += ", " + ColumnName(item->id);
  for (size_t first = begin; first < end; first += kBlockRows) {
    const size_t last = std::min(end, first + kBlockRows);
    std::string sql = columns + " FROM params WHERE rowid IN (";
    const std::vector<int64_t> rowids = index_.Rowids(first, last);
    const std::vector<int64_t> times = index_.Times(first, last);
    for (size_t i = first; i < last; ++i) {
      sql += (i == first ? "" : ",") + std::to_string(rowids[i - first]);
    }
    sql += ");";
    // The block's values by row id, then written in the order of time.
    std::unordered_map<int64_t, std::vector<double>> rows;
    sql::Statement s = db.Prepare(sql);
    while (s.Step()) {
      std::vector<double> values;
      for (size_t k = 0; k < items_.size(); ++k) {
        values.push_back(CellNumber(s, static_cast<int>(k) + 1));
      }
      rows[s.ColumnInt64(0)] = std::move(values);
    }
    out.clear();
    for (size_t i = first; i < last; ++i) {
      out += StationTime(times[i - first]);
      auto it = rows.find(rowids[i - first]);
      for (size_t k = 0; k < items_.size(); ++k) {
        out += ';';
        if (it != rows.end()) out += DecimalComma(it->second[k]);
      }
      out += "\r\n";
    }
    if (!write(out)) return;
  }
}

}  // namespace histconv::view
