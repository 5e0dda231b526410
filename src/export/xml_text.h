// Text for the export XML: UTF-8 converted to windows-1251 with XML escapes.
#pragma once

#include <string>
#include <string_view>

#include "text/cp1251.h"

namespace histconv {

// Appends UTF-8 text as an attribute value in windows-1251: "&", "<", ">" and "\"" as
// entities, CR, LF and TAB as "&#xD;", "&#xA;", "&#x9;", and a character without a
// windows-1251 byte as "&#N;" (decimal code point). A byte sequence that is not UTF-8
// stands for U+FFFD. Throws Error for a character that no XML document can hold: the other
// control characters, U+FFFE and U+FFFF.
void AppendAttributeText(std::string& out, std::string_view utf8);

// Whether a text can serve as an XML name that is written in windows-1251: not empty,
// the usual name characters (letters of any script, digits, "_", "-", ".", ":"; no digit,
// "-" or "." first) and every character with a windows-1251 byte.
bool IsExportableName(std::string_view utf8);

// Converts a name (see IsExportableName) to windows-1251.
std::string NameToCp1251(std::string_view utf8);

}  // namespace histconv
