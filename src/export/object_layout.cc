#include "export/object_layout.h"

#include <initializer_list>
#include <string_view>
#include <unordered_map>

#include "common/error.h"
#include "export/xml_text.h"
#include "text/number_text.h"

namespace histconv {

namespace {

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// No attribute name of the export is longer: a longer one is a damaged dictionary, and
// repeated in every object it would multiply the export's size.
constexpr size_t kMaxNameCharacters = 255;

// Characters of a UTF-8 text: the bytes that do not continue a character.
size_t Utf8Characters(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace

ObjectLayout::ObjectLayout(const std::vector<std::string>& names,
                           const std::vector<int32_t>& snapshot, int columns) {
  const size_t settings = snapshot.size();
  std::unordered_map<std::string, size_t> last_position;
  for (size_t k = 0; k < names.size(); ++k) last_position[names[k]] = k;

  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    if (error_.empty()) {
      const size_t characters = Utf8Characters(name);
      if (characters > kMaxNameCharacters) {
        // The name itself is not repeated: it may be megabytes long.
        error_ = Concat({"имя атрибута в позиции ", std::to_string(k),
                         " длиннее допустимого: символов в нем ", std::to_string(characters),
                         " при пределе ", std::to_string(kMaxNameCharacters)});
      } else if (name.empty()) {
        error_ = Concat({"пустое имя атрибута в позиции ", std::to_string(k)});
      } else if (!IsExportableName(name)) {
        error_ = Concat({"имя атрибута \"", name, "\" нельзя записать в XML экспорта"});
      }
    }
    Slot slot;
    if (k == 0) {
      slot.kind = Kind::kDate;
    } else if (k <= settings) {
      slot.kind = Kind::kFixed;
      slot.fixed = k - 1 == 4 ? "0" : IntText(snapshot[k - 1]);
    } else {
      slot.kind = Kind::kColumn;
      slot.column = static_cast<int>(k - settings);
      if (slot.column >= columns && error_.empty()) {
        error_ = Concat({"атрибуту \"", name, "\" нужен столбец параметра ",
                         std::to_string(slot.column), ", а в запросе экспорта их ",
                         std::to_string(columns - 1)});
      }
    }
    if (last_position[name] != k) continue;   // a later position of the same name wins
    if (error_.empty()) slot.prefix = Concat({" ", NameToCp1251(name), "=\""});
    slots_.push_back(std::move(slot));
  }
}

void ObjectLayout::Check() const {
  if (!error_.empty()) throw Error(error_);
}

}  // namespace histconv
