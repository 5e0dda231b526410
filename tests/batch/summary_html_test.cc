// The summary page as histbatch writes it: one file that needs nothing else (no network, no
// other file), whose inlined summary no file name can break out of.
#include "batch/summary_html.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

namespace histconv::batch {
namespace {

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text of the data element, with the page's escapes undone.
std::string InlinedJson(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"summary-data\">";
  const std::size_t from = page.find(open);
  EXPECT_NE(from, std::string::npos);
  const std::size_t to = page.find("</script>", from);
  std::string json = page.substr(from + open.size(), to - from - open.size());
  for (const auto& [escape, text] : {std::pair{"\\u003c", "<"}, std::pair{"\\u2028", "\u2028"},
                                     std::pair{"\\u2029", "\u2029"}}) {
    for (std::size_t at = json.find(escape); at != std::string::npos; at = json.find(escape, at)) {
      json.replace(at, 6, text);
      at += std::string_view(text).size();
    }
  }
  return json;
}

TEST(SummaryHtml, NoFileNameOrCauseEndsTheDataElement) {
  // Names a folder can hold on either system: "<" and "/" make "</script>" of a relative path.
  const std::string json =
      "{\"version\":1,\"rows\":[{\"source\":\"a/</script><script>alert(1)</script>.htr\","
      "\"cause\":\"</SCRIPT ><!-- <script> \u2028\u2029 \\\"</sCrIpT\",\"outcome\":\"failed\"},"
      "{\"source\":\"\u0441\u043a\u0432 345.htr\",\"cause\":null}]}";
  const std::string page = SummaryHtml(json);
  std::string lower = page;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The page's own two script elements end, and nothing else does; no comment opens in them.
  EXPECT_EQ(Count(lower, "</script"), 2u);
  EXPECT_EQ(Count(lower, "<!--"), 0u);
  EXPECT_EQ(Count(page, "\u2028"), 0u);
  EXPECT_EQ(Count(page, "\u2029"), 0u);
  // What the page's script reads is the summary as written.
  EXPECT_EQ(InlinedJson(page), json);
}

TEST(SummaryHtml, OneFileWithItsStyleAndScriptInside) {
  std::ostringstream out;
  WriteSummaryHtml(out, "{\"version\":1,\"rows\":[]}");
  const std::string page = out.str();
  EXPECT_EQ(page.rfind("<!doctype html>", 0), 0u);
  EXPECT_EQ(Count(page, "/*@"), 0u) << "a place of the skeleton left unfilled";
  EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos) << "the style is inline";
  EXPECT_NE(page.find("function renderChart"), std::string::npos) << "the script is inline";
  // Nothing fetched: no script, style or image from elsewhere.
  for (const char* outside : {"<script src", "<link rel=\"stylesheet\"", "@import", "url(http", "https://",
                              "<img"}) {
    EXPECT_EQ(Count(page, outside), 0u) << outside;
  }
  EXPECT_NE(page.find("{\"version\":1,\"rows\":[]}"), std::string::npos);
}

}  // namespace
}  // namespace histconv::batch
