#include "batch/options.h"

#include "common/error.h"
#include "text/date_text.h"
#include "text/number_text.h"

namespace histconv::batch {

namespace {

constexpr const char* kSeeHelp = "; параметры: histbatch --help";

std::optional<Shard> ParseShard(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::optional<int64_t> k = ParseInteger(text.substr(0, slash));
  const std::optional<int64_t> n = ParseInteger(text.substr(slash + 1));
  if (!k || !n || *n < 1 || *k < 0 || *k >= *n) return std::nullopt;
  return Shard{static_cast<uint64_t>(*k), static_cast<uint64_t>(*n)};
}

}  // namespace

std::optional<int64_t> ParseTimeoutMs(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t unit = 1000;
  std::string number = text;
  switch (text.back()) {
    case 's': unit = 1000; number.pop_back(); break;
    case 'm': unit = 60 * 1000; number.pop_back(); break;
    case 'h': unit = 3600 * 1000; number.pop_back(); break;
    default: break;
  }
  const std::optional<int64_t> value = ParseInteger(number);
  // Up to a year, so that the milliseconds stay far inside their range.
  if (!value || *value <= 0 || *value * (unit / 1000) > 366LL * 24 * 3600) return std::nullopt;
  return *value * unit;
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  bool onlySources = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlySources || a.empty() || a[0] != '-') {
      o.sources.push_back(a);
      continue;
    }
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw Error("после " + a + " нужно значение" + kSeeHelp);
      return args[++i];
    };
    if (a == "--") {
      onlySources = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--out") {
      o.out = value();
      if (o.out.empty()) throw Error("--out: пустой путь; укажите папку результатов");
    } else if (a == "--from") {
      o.lists.push_back(value());
    } else if (a == "--jobs") {
      const std::string& v = value();
      const std::optional<int64_t> n = ParseInteger(v);
      if (!n || *n < 1 || *n > 1024) {
        throw Error("--jobs " + v + ": нужно целое число от 1 до 1024 (сколько файлов преобразовывать одновременно)");
      }
      o.jobs = static_cast<unsigned>(*n);
    } else if (a == "--timeout") {
      const std::string& v = value();
      const std::optional<int64_t> ms = ParseTimeoutMs(v);
      if (!ms) throw Error("--timeout " + v + ": нужно время больше нуля, например 90s, 30m или 2h");
      o.timeoutMs = *ms;
    } else if (a == "-dt" || a == "-enddt") {
      const std::string& v = value();
      if (!ParseDateTime(WindowBound(v))) {
        throw Error(a + " " + v + ": не дата и время; запишите её в виде ГГГГ.ММ.ДД_чч-мм-сс, например 2016.10.25_12-00-00");
      }
      o.passed.insert(o.passed.end(), {a, v});
    } else if (a == "--save_his") {
      o.passed.push_back(a);
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--shard") {
      const std::string& v = value();
      o.shard = ParseShard(v);
      if (!o.shard) {
        throw Error("--shard " + v + ": нужно K/N, где N — число частей, K — номер этой части от 0 до N-1, например 0/4");
      }
    } else if (a == "--merge") {
      o.merge = true;
    } else {
      throw Error("неизвестный параметр " + a + kSeeHelp);
    }
  }
  if (o.help) return o;
  if (o.out.empty()) throw Error("не указана папка результатов: --out ПАПКА" + std::string(kSeeHelp));
  if (o.merge) {
    if (!o.lists.empty() || o.shard || !o.passed.empty()) {
      throw Error("--merge сводит готовые таблицы: --from, --shard, -dt, -enddt и --save_his к нему не относятся");
    }
    if (o.sources.empty()) throw Error("--merge: укажите папки --out частей, таблицы которых свести");
  } else if (o.sources.empty() && o.lists.empty()) {
    throw Error("не указан источник: файл .htr или .his, папка или --from СПИСОК" + std::string(kSeeHelp));
  }
  return o;
}

}  // namespace histconv::batch
