// The value that a REAL column receives for a decimal number written into an INSERT
// statement as text. The decoders bind numbers instead of writing them as text, so they
// must bind exactly the double that SQLite's own reading of that text would give.
//
// A quotient raw / 10^k (raw a 32-bit integer, k = 0..22) has at most 10 significant
// digits, so its 15-digit text is the exact decimal raw / 10^k. SQLite reads such a text
// in one of two ways, depending on its version and platform: by one division in extended
// precision, rounded again to double (SQLite 3.40 on x86-64), or correctly rounded. The
// two differ in about one value in fifteen thousand. The way of the linked library is
// probed once per process on values known to tell the two apart; when neither way fits,
// the decoders fall back to binding the number's text, which SQLite reads itself.
#pragma once

#include <cstdint>

namespace histconv {

enum class LiteralReals {
  kExtendedDivision,  // (double)((long double)digits / 10^k)
  kNearest,           // the correctly rounded double
  kText,              // unknown: bind the text and let SQLite read it
};

// How the linked SQLite reads decimal literals; probed on first use.
LiteralReals LiteralRealMode();

// Exact powers of ten 10^0 .. 10^22 as double (all exactly representable).
constexpr int kMaxExactPow10 = 22;
double ExactPow10(int k);
// k when value is exactly 10^k for k in 0..22, else -1.
int ExactPow10Index(double value);

// The double SQLite stores for the literal text of raw / 10^k (k in 0..22) read the way
// mode says (not kText).
double StoredQuotient(int64_t raw, int k, LiteralReals mode);

}  // namespace histconv
