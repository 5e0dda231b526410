/*
 * Converts a single windows-1251 byte through the operating system, with one implementation per
 * platform, and keeps no state between calls.
 */
#include "support/system_codepage.h"

#ifdef _WIN32
#include "support/windows_headers.h"
#else
#include <iconv.h>
#endif

#include <stdexcept>

namespace histconv::testing {

#ifdef _WIN32

std::optional<char32_t> SystemCp1251CodePoint(unsigned char byte) {
  const char in = static_cast<char>(byte);
  wchar_t out = 0;
  // The flag makes an unmapped byte fail instead of turning into a substitute character.
  if (::MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1) return std::nullopt;
  return static_cast<char32_t>(out);
}

#else

std::optional<char32_t> SystemCp1251CodePoint(unsigned char byte) {
  // Naming the byte order keeps iconv from writing a byte-order mark ahead of the character.
  iconv_t cd = iconv_open("UTF-32LE", "CP1251");
  // Throwing keeps a missing converter apart from a byte without a mapping.
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP1251 converter");
  char in = static_cast<char>(byte);
  char32_t cp = 0;
  char* inp = &in;
  size_t inleft = 1;
  char* outp = reinterpret_cast<char*>(&cp);
  size_t outleft = sizeof cp;
  const bool ok = iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return cp;
}

#endif

}  // namespace histconv::testing
