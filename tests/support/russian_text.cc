#include "support/russian_text.h"

#include <algorithm>

namespace histconv::testing {

namespace {

// The tokens of a text between blanks.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) tokens.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return tokens;
}

std::string Unbracketed(const std::string& line) {
  std::string unbracketed;
  int depth = 0;
  for (char c : line) {
    if (c == '(') ++depth;
    if (depth == 0) unbracketed += c;
    if (c == ')' && depth > 0) --depth;
  }
  return unbracketed;
}

bool IsPath(const std::string& token) { return token.find_first_of("/\\.") != std::string::npos; }

// A token without the punctuation around it.
std::string Bare(std::string token) {
  const std::string punctuation = ",;:()\"";
  while (!token.empty() && punctuation.find(token.back()) != std::string::npos) token.pop_back();
  while (!token.empty() && punctuation.find(token.front()) != std::string::npos) token.erase(0, 1);
  return token;
}

}  // namespace

std::string OwnWords(const std::string& line) {
  std::string words;
  for (const std::string& token : Tokens(Unbracketed(line))) {
    if (!IsPath(token)) words += token + " ";
  }
  return words;
}

bool HasLatinLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool HasCyrillicLetter(const std::string& text) {
  // UTF-8 of U+0400 to U+04FF: a lead byte 0xD0 to 0xD3.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0xD0 && u <= 0xD3;
  });
}

std::vector<std::string> ForeignWords(const std::string& line,
                                      const std::vector<std::string>& names) {
  std::vector<std::string> foreign;
  for (const std::string& token : Tokens(line)) {
    const std::string word = Bare(token);
    if (!HasLatinLetter(word) || IsPath(word) || word.rfind('-', 0) == 0) continue;
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return !name.empty() && word.find(name) != std::string::npos;
    });
    if (!named) foreign.push_back(word);
  }
  return foreign;
}

}  // namespace histconv::testing
