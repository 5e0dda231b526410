#include "batch/summary_csv.h"

#include <cstdio>

#include "text/date_text.h"

namespace histconv::batch {

namespace {

// A field in quotes when it holds a separator, a quote or a line end (a quote doubled).
std::string Field(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A text that a spreadsheet would take for a formula is kept as text.
std::string TextField(const std::string& text) {
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
    return Field("'" + text);
  }
  return Field(text);
}

template <typename T>
std::string Number(const std::optional<T>& value) {
  return value ? std::to_string(*value) : std::string();
}

// "yyyy.MM.dd HH:mm:ss" or "yyyy-MM-ddTHH:mm:ss" as dd.MM.yyyy HH:mm:ss.
std::string Time(const std::string& text) {
  if (text.empty()) return "";
  const std::optional<DateTime> t = ParseDateTime(text);
  return t ? ExportText(*t) : TextField(text);
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  std::string out = text;
  for (char& c : out) {
    if (c == '.') c = ',';
  }
  return out;
}

}  // namespace

std::string SummaryCsvText(const std::vector<Row>& rows) {
  const char* kEnd = "\r\n";
  std::string out = "\xEF\xBB\xBF";
  out += "Источник;Папка источника;Размер, байт;Изменён;Итог;Код;Значение кода;Причина;"
         "Записей;Первая запись;Последняя запись;Скважина;Куст;Месторождение;"
         "История повреждена;Длительность, с;Выгрузка;Отчёт;Вывод histconv";
  out += kEnd;
  for (const Row& r : rows) {
    const std::string fields[] = {
        TextField(r.source), TextField(r.sourceArgument), std::to_string(r.size), Time(r.mtime),
        Field(std::string(OutcomeText(r.outcome))), Number(r.exitCode), TextField(r.meaning),
        TextField(r.cause), Number(r.records), Time(r.firstTime), Time(r.lastTime),
        Number(r.well), Number(r.cluster), Number(r.field), r.damaged ? "да" : "нет",
        Seconds(r.seconds), TextField(r.exportPath), TextField(r.reportPath), TextField(r.logPath)};
    bool first = true;
    for (const std::string& f : fields) {
      if (!first) out += ';';
      out += f;
      first = false;
    }
    out += kEnd;
  }
  return out;
}

}  // namespace histconv::batch
