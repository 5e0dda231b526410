// Counts in Russian: a number with its noun in the form that the number asks for ("1 байт",
// "3 байта", "5 байт", "21 запись", "22 записи", "11 записей").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace histconv {

// The three forms of a counted noun: after 1, 21, 31, ... (but not 11); after 2 to 4, 22 to
// 24, ... (but not 12 to 14); after every other number, 0 among them.
struct CountedNoun {
  std::string_view one;
  std::string_view few;
  std::string_view many;
};

inline constexpr CountedNoun kBytes{"байт", "байта", "байт"};
inline constexpr CountedNoun kRecords{"запись", "записи", "записей"};

// The form of the noun after n (the sign does not count).
std::string_view NounAfter(int64_t n, const CountedNoun& noun);

// n in plain decimal, a blank and the noun in its form: "63 байта".
std::string CountText(int64_t n, const CountedNoun& noun);

}  // namespace histconv
