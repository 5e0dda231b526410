#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace histconv {

std::string IntText(int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

namespace {

constexpr double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr int kMaxPlaces = 6;

// The short cut for the values that histories hold, decimals of a few places. A value that
// is the nearest double to r / 10^d, with r an integer of at most 15 digits, prints under
// "%.15G" as that decimal (15 digits always recover a decimal of at most 15 digits from its
// nearest double), without trailing zeros; from 1E-04 to below 1E+15 in plain notation.
// r / 10^d is a correctly rounded quotient of two exact doubles, so the comparison tells
// whether value is that nearest double. Returns false, writing nothing, for other values.
bool AppendShortDecimal(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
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
    return true;
  }
  return false;
}

}  // namespace

void AppendGeneralText(std::string& out, double value) {
  if (std::isnan(value)) { out += std::signbit(value) ? "-NAN" : "NAN"; return; }
  if (std::isinf(value)) { out += value < 0 ? "-INF" : "INF"; return; }
  if (value == 0) { out += std::signbit(value) ? "-0" : "0"; return; }
  if (AppendShortDecimal(out, value)) return;

  // Scientific digits: the shortest round-trip digits when they number 15 or fewer
  // (they then equal the correctly rounded 15 digits), else 15 rounded digits.
  char buf[48];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  char* e = static_cast<char*>(std::memchr(buf, 'e', res.ptr - buf));
  int digits = static_cast<int>((e - buf) - (value < 0 ? 1 : 0));
  if (digits > 2) digits -= 1;  // the decimal point
  // Subnormals carry fewer bits, so their shortest digits can be too few: round instead.
  if (digits > 15 || std::fabs(value) < std::numeric_limits<double>::min()) {
    res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    e = static_cast<char*>(std::memchr(buf, 'e', res.ptr - buf));
  }
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exponent);

  // Collect the significant digits without sign and point, trailing zeros dropped.
  char sig[20];
  int n = 0;
  for (const char* p = buf; p < e; ++p) {
    if (*p >= '0' && *p <= '9') sig[n++] = *p;
  }
  while (n > 1 && sig[n - 1] == '0') --n;

  if (value < 0) out += '-';
  if (exponent < -4 || exponent >= 15) {
    out += sig[0];
    if (n > 1) {
      out += '.';
      out.append(sig + 1, n - 1);
    }
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    int a = exponent < 0 ? -exponent : exponent;
    if (a < 10) out += '0';
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, a);
    out.append(eb, er.ptr);
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(sig, n);
  } else if (n <= exponent + 1) {
    out.append(sig, n);
    out.append(static_cast<size_t>(exponent + 1 - n), '0');
  } else {
    out.append(sig, exponent + 1);
    out += '.';
    out.append(sig + exponent + 1, n - exponent - 1);
  }
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

namespace {

// The value when from_chars reads the whole text as one.
template <typename T>
std::optional<T> WholeText(std::string_view text) {
  T value = 0;
  const char* end = text.data() + text.size();
  auto res = std::from_chars(text.data(), end, value);
  if (text.empty() || res.ec != std::errc() || res.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> ParseInteger(std::string_view text) { return WholeText<int64_t>(text); }

std::optional<double> ParseNumber(std::string_view text) { return WholeText<double>(text); }

std::string GeneralText(double value) {
  std::string out;
  AppendGeneralText(out, value);
  return out;
}

std::string RoundTripText(double value) {
  char buf[48];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

double RoundHalfEven(double value) { return std::nearbyint(value); }

}  // namespace histconv
