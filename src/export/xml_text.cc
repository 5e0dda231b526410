#include "export/xml_text.h"

#include <charconv>
#include <string>

#include "common/error.h"

namespace histconv {

namespace {

// Code points of the bytes 0x80 to 0xFF of windows-1251 (0 for the one unused byte 0x98).
constexpr char16_t kHighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

constexpr char32_t kReplacement = 0xFFFD;

// Reads one UTF-8 character at text[pos], moving pos past it. A malformed sequence
// (bad lead or continuation byte, overlong form, surrogate, beyond U+10FFFF) gives
// U+FFFD and moves on by one byte.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
  unsigned char lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; cp = lead & 0x1F; min = 0x80; }
  else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; cp = lead & 0x0F; min = 0x800; }
  else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; cp = lead & 0x07; min = 0x10000; }
  else { ++pos; return kReplacement; }
  if (pos + static_cast<size_t>(extra) >= text.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    unsigned char c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) { ++pos; return kReplacement; }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += 1 + extra;
  return cp;
}

bool IsNameStartChar(char32_t c) {
  return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void AppendReference(std::string& out, char32_t cp, bool hex) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<uint32_t>(cp), hex ? 16 : 10);
  out += hex ? "&#x" : "&#";
  for (char* p = buf; p < res.ptr; ++p) out += hex && *p >= 'a' ? static_cast<char>(*p - 32) : *p;
  out += ';';
}

}  // namespace

unsigned char Cp1251Byte(char32_t cp) {
  if (cp == 0) return 0;
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<unsigned char>(cp - 0x0410 + 0xC0);
  for (int i = 0; i < 64; ++i) {
    if (kHighHalf[i] == cp) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

void AppendAttributeText(std::string& out, std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    // Plain ASCII runs go through unchanged.
    size_t start = pos;
    while (pos < utf8.size()) {
      unsigned char c = static_cast<unsigned char>(utf8[pos]);
      if (c >= 0x80 || c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"') break;
      ++pos;
    }
    out.append(utf8.data() + start, pos - start);
    if (pos == utf8.size()) break;
    char32_t cp = NextCodePoint(utf8, pos);
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Only TAB, LF and CR of the control characters can stand in an XML document at all,
        // and neither can U+FFFE and U+FFFF, not even as references.
        if ((cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || cp == 0xFFFE || cp == 0xFFFF) {
          throw Error("a value holds the character " + std::to_string(cp) +
                      ", which XML cannot carry");
        }
        if (cp < 0x20) {
          AppendReference(out, cp, true);
        } else if (unsigned char b = Cp1251Byte(cp); b != 0) {
          out += static_cast<char>(b);
        } else {
          AppendReference(out, cp, false);
        }
    }
  }
}

bool IsExportableName(std::string_view utf8) {
  // Names without a namespace: no ":" and no "xmlns".
  if (utf8.empty() || utf8 == "xmlns" || utf8.find(':') != std::string_view::npos) return false;
  size_t pos = 0;
  bool first = true;
  while (pos < utf8.size()) {
    char32_t cp = NextCodePoint(utf8, pos);   // a malformed byte gives U+FFFD: no byte
    if (first ? !IsNameStartChar(cp) : !IsNameChar(cp)) return false;
    if (Cp1251Byte(cp) == 0) return false;
    first = false;
  }
  return true;
}

std::string NameToCp1251(std::string_view utf8) {
  std::string out;
  size_t pos = 0;
  while (pos < utf8.size()) out += static_cast<char>(Cp1251Byte(NextCodePoint(utf8, pos)));
  return out;
}

}  // namespace histconv
