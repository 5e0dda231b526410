#include "histview/dictionaries.h"

#include <charconv>
#include <cmath>

namespace histconv::view {

std::optional<Item> Dictionaries::FindItem(int dic, int64_t id) const {
  const auto& dictionary = dic == 0 ? settings : params;
  auto it = dictionary.find(id);
  if (it == dictionary.end()) return std::nullopt;
  return it->second;
}

std::string Dictionaries::EventText(int64_t code) const {
  auto it = events.find(code);
  return it != events.end() ? it->second : "событие " + std::to_string(code);
}

std::string Dictionaries::DefenseText(int64_t code) const {
  auto it = defenses.find(code);
  return it != defenses.end() ? it->second : "защита " + std::to_string(code);
}

std::string Dictionaries::StatusText(int type, int64_t code) const {
  auto bits = statusBits.find(type);
  if (bits == statusBits.end()) return std::to_string(code);
  std::string text;
  for (const auto& [bit, title] : bits->second) {
    if ((static_cast<uint64_t>(code) >> bit) & 1u) text += (text.empty() ? "" : ", ") + title;
  }
  return text.empty() ? (code == 0 ? "" : std::to_string(code)) : text;
}

std::string Dictionaries::SettingText(const Item& item, double value) const {
  if (std::isnan(value)) return "";
  std::string number;
  {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    number.assign(buffer, ec == std::errc() ? end : buffer);
  }
  if (item.transcript != 0 && value == std::floor(value)) {
    auto list = transcripts.find(item.transcript);
    if (list != transcripts.end()) {
      auto text = list->second.find(static_cast<int64_t>(value));
      if (text != list->second.end()) return text->second + " (" + number + ")";
    }
  }
  return number;
}

}  // namespace histconv::view
