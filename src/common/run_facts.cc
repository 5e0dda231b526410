#include "common/run_facts.h"

#include <charconv>

namespace histconv {

namespace {

void Put(std::string& out, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  out += name;
  out += '=';
  for (const char c : value) out += (c == '\n' || c == '\r') ? ' ' : c;
  out += '\n';
}

template <typename Number>
void PutNumber(std::string& out, std::string_view name, const std::optional<Number>& value) {
  if (value) Put(out, name, std::to_string(*value));
}

template <typename Number>
std::optional<Number> ReadNumber(std::string_view text) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string RunFactsText(const RunFacts& f) {
  std::string out;
  PutNumber(out, "records", f.records);
  Put(out, "firstTime", f.firstTime);
  Put(out, "lastTime", f.lastTime);
  PutNumber(out, "well", f.well);
  PutNumber(out, "cluster", f.cluster);
  PutNumber(out, "field", f.field);
  Put(out, "export", f.exportPath);
  Put(out, "cause", f.cause);
  Put(out, "damage", f.damage);
  return out;
}

RunFacts ParseRunFacts(std::string_view text) {
  RunFacts f;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    if (name == "records") f.records = ReadNumber<uint64_t>(value);
    else if (name == "firstTime") f.firstTime = value;
    else if (name == "lastTime") f.lastTime = value;
    else if (name == "well") f.well = ReadNumber<int64_t>(value);
    else if (name == "cluster") f.cluster = ReadNumber<int64_t>(value);
    else if (name == "field") f.field = ReadNumber<int64_t>(value);
    else if (name == "export") f.exportPath = value;
    else if (name == "cause") f.cause = value;
    else if (name == "damage") f.damage = value;
  }
  return f;
}

}  // namespace histconv
