#include "batch/summary_html.h"

#include <stdexcept>

#include "batch/page_assets.h"

namespace histconv::batch {

namespace {

std::string_view PageFile(std::string_view name) {
  for (const Asset& a : Assets()) {
    if (a.name == name) return a.Bytes();
  }
  throw std::logic_error("the summary page has no embedded " + std::string(name));
}

// The JSON as the text of a script element. Outside its strings valid JSON holds no '<' and
// no U+2028/2029, so each of them is inside a string, where its \u escape means the same.
void AppendScriptSafeJson(std::string& out, std::string_view json) {
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string SummaryHtml(std::string_view summaryJson) {
  // The skeleton's places, in the order they stand in it.
  struct Place {
    std::string_view mark;
    std::string_view file;  // empty: the JSON
  };
  constexpr Place kPlaces[] = {
      {"/*@summary.css@*/", "summary.css"},
      {"/*@summary.json@*/", ""},
      {"/*@summary.js@*/", "summary.js"},
  };
  const std::string_view skeleton = PageFile("summary.html");
  std::string page;
  page.reserve(skeleton.size() + summaryJson.size() + (64 << 10));
  std::size_t from = 0;
  for (const Place& place : kPlaces) {
    const std::size_t at = skeleton.find(place.mark, from);
    if (at == std::string_view::npos) {
      throw std::logic_error("the summary page has no place " + std::string(place.mark));
    }
    page.append(skeleton, from, at - from);
    if (place.file.empty()) {
      AppendScriptSafeJson(page, summaryJson);
    } else {
      page.append(PageFile(place.file));
    }
    from = at + place.mark.size();
  }
  page.append(skeleton, from);
  return page;
}

void WriteSummaryHtml(std::ostream& out, std::string_view summaryJson) {
  const std::string page = SummaryHtml(summaryJson);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
}

}  // namespace histconv::batch
