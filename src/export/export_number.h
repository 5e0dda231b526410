// The number form of the export on its hot path: the general form with at most 15
// significant digits (exactly printf "%.15G" in the C locale), with a short cut for the
// values that histories hold, decimals of a few places.
#pragma once

#include <string>

namespace histconv {

void AppendExportNumber(std::string& out, double value);

}  // namespace histconv
