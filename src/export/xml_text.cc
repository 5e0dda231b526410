#include "export/xml_text.h"

#include <charconv>
#include <string>

#include "common/error.h"

namespace histconv {

namespace {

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
          throw Error("значение содержит символ с кодом " + std::to_string(cp) +
                      ", недопустимый в XML");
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
