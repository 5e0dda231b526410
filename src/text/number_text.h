// Number texts: the decimal forms in which histories and exports write numbers.
#pragma once

#include <cstdint>
#include <string>

namespace histconv {

// Plain decimal with "-" for negative values.
std::string IntText(int64_t value);

// The general form with at most 15 significant digits, exactly as printf("%.15G")
// in the C locale: trailing zeros dropped, "." as decimal point, and the exponent
// form (1E-06, 1.5E+15) when the decimal exponent is below -4 or 15 and above.
std::string GeneralText(double value);

// Appends GeneralText(value) to out without temporary strings (the export's hot path).
void AppendGeneralText(std::string& out, double value);

// The shortest decimal text that reads back as the same double ("." as decimal point).
std::string RoundTripText(double value);

// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double value);

}  // namespace histconv
