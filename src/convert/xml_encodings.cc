#include "convert/xml_encodings.h"

#include <libxml/encoding.h>

#include <mutex>

#include "text/cp1251.h"

namespace histconv {

namespace {

// libxml2's converters: read what fits from in, write to out, report both counts through
// inlen and outlen. The result is the number of bytes written, or -2 when the input holds
// something that cannot be converted (inlen then tells where).

int Cp1251ToUtf8(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  int i = 0;
  int o = 0;
  while (i < *inlen) {
    const unsigned char byte = in[i];
    const char32_t cp = Cp1251CodePoint(byte);
    if (cp == 0 && byte != 0) {   // 0x98 stands for no character
      *inlen = i;
      *outlen = o;
      return -2;
    }
    const int size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    if (o + size > *outlen) break;
    if (size == 1) {
      out[o++] = static_cast<unsigned char>(cp);
    } else if (size == 2) {
      out[o++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
      out[o++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      out[o++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    ++i;
  }
  *inlen = i;
  *outlen = o;
  return o;
}

int Utf8ToCp1251(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  if (in == nullptr) {   // the end of the output: nothing held back
    *outlen = 0;
    *inlen = 0;
    return 0;
  }
  int i = 0;
  int o = 0;
  while (i < *inlen && o < *outlen) {
    const unsigned char lead = in[i];
    int size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (size == 0) break;                  // not UTF-8
    if (i + size > *inlen) {               // a character cut at the end: the next call
      *inlen = i;
      *outlen = o;
      return o;
    }
    char32_t cp = size == 1 ? lead : lead & (0x7F >> size);
    for (int k = 1; k < size; ++k) cp = (cp << 6) | (in[i + k] & 0x3F);
    const unsigned char byte = Cp1251Byte(cp);
    if (byte == 0 && cp != 0) break;       // no windows-1251 byte
    out[o++] = byte;
    i += size;
  }
  const bool stuck = i < *inlen && o < *outlen;
  *inlen = i;
  *outlen = o;
  return stuck ? -2 : o;
}

}  // namespace

void RegisterXmlEncodings() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlNewCharEncodingHandler("windows-1251", Cp1251ToUtf8, Utf8ToCp1251);
    xmlAddEncodingAlias("WINDOWS-1251", "CP1251");
  });
}

}  // namespace histconv
