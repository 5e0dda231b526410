#include "text/count_text.h"

namespace histconv {

std::string_view NounAfter(int64_t n, const CountedNoun& noun) {
  // The last two digits decide; taken from the magnitude, without overflow at INT64_MIN.
  const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const uint64_t lastTwo = magnitude % 100;
  const uint64_t last = magnitude % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return noun.many;
  if (last == 1) return noun.one;
  if (last >= 2 && last <= 4) return noun.few;
  return noun.many;
}

std::string CountText(int64_t n, const CountedNoun& noun) {
  std::string text = std::to_string(n);
  text += ' ';
  text += NounAfter(n, noun);
  return text;
}

}  // namespace histconv
