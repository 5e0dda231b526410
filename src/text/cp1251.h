// windows-1251, the code page of the station's Russian texts: the one table from which the
// export writes it and the dictionary reader reads it.
#pragma once

namespace histconv {

// The Unicode code point of a windows-1251 byte; 0 for the one unused byte 0x98 (and for
// the byte 0 itself).
char32_t Cp1251CodePoint(unsigned char byte);

// The windows-1251 byte of a Unicode code point, or 0 when the code page has none
// (code point 0 itself has no byte either: it cannot appear in XML).
unsigned char Cp1251Byte(char32_t code_point);

}  // namespace histconv
