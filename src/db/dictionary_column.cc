#include "db/dictionary_column.h"

#include "text/number_text.h"

namespace histconv {

std::string DictionaryColumn(int64_t id) {
  std::string name = "p";
  name += IntText(id);
  return id < 0 ? "[" + name + "]" : name;
}

}  // namespace histconv
