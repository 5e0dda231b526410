#include "export/export_number.h"

#include <cmath>

#include "text/number_text.h"

namespace histconv {

namespace {

constexpr double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr int kMaxPlaces = 6;

}  // namespace

// A value that is the nearest double to r / 10^d, with r an integer of at most 15 digits,
// prints under "%.15G" as that decimal (15 digits always recover a decimal of at most 15
// digits from its nearest double), without trailing zeros; from 1E-04 to below 1E+15 in
// plain notation. r / 10^d is a correctly rounded quotient of two exact doubles, so the
// comparison tells whether value is that nearest double.
void AppendExportNumber(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-4 && magnitude < 1e15) {
    for (int d = 0; d <= kMaxPlaces; ++d) {
      const double scaled = std::nearbyint(magnitude * kPowers[d]);
      if (scaled >= 1e15) break;
      if (scaled / kPowers[d] != magnitude) continue;
      uint64_t r = static_cast<uint64_t>(scaled);
      // Drop trailing zeros of the fraction.
      int places = d;
      while (places > 0 && r % 10 == 0) {
        r /= 10;
        --places;
      }
      char buf[24];
      char* end = buf + sizeof buf;
      char* p = end;
      int written = 0;
      do {
        *--p = static_cast<char>('0' + r % 10);
        r /= 10;
        if (++written == places) *--p = '.';
      } while (r != 0 || written < places);
      if (written == places) *--p = '0';   // "0." before a fraction of no integer part
      if (value < 0) *--p = '-';
      out.append(p, end);
      return;
    }
  }
  AppendGeneralText(out, value);
}

}  // namespace histconv
