// Number texts: the decimal forms in which histories and exports write numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace histconv {

// Plain decimal with "-" for negative values.
std::string IntText(int64_t value);

// The general form with at most 15 significant digits, exactly as printf("%.15G")
// in the C locale: trailing zeros dropped, "." as decimal point, and the exponent
// form (1E-06, 1.5E+15) when the decimal exponent is below -4 or 15 and above.
std::string GeneralText(double value);

// Appends GeneralText(value) to out without temporary strings (the hot path of the export
// and the decoders), with a short cut for decimals of up to six places.
void AppendGeneralText(std::string& out, double value);

// The shortest decimal text that reads back as the same double ("." as decimal point).
std::string RoundTripText(double value);

// Whole-text parsers. The whole text must be the number: no blanks are skipped and no
// "+" is taken (callers that allow blanks around a number drop them with TrimBlanks first).
// An empty text is no number.

// The text without the blanks (spaces and tabs) at its start and end.
std::string_view TrimBlanks(std::string_view text);

// A decimal integer with an optional "-" ("-12", "007"); absent outside the int64 range.
std::optional<int64_t> ParseInteger(std::string_view text);

// A decimal number with an optional "-", fraction and exponent ("-1.5", "2e3", ".5"), or
// "inf", "infinity", "nan" in any case; absent when the value is beyond the double range.
std::optional<double> ParseNumber(std::string_view text);

// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double value);

}  // namespace histconv
