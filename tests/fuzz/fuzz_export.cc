// Fuzzes the database road of the export with a fuzzed history database (a small .his
// mutated byte by byte): the export XML and the summary report are written into an empty
// folder. When the export succeeds:
// - the export XML is well-formed, its root is "data" and every child an "object";
// - the source is unchanged, except when the controller version of the history lies in the
//   window of the version fix (which re-points an ormelia item in the database itself);
// - nothing but the source stays beside it, and nothing but the export XML and the report
//   in the output folder;
// - the export XML carries its whole default name, "..._ЗАРЕЛ_<f>-<c>-<w>.xml", whatever
//   the last date of the history holds.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "export/xml_maker.h"
#include "support/file_bytes.h"
#include "support/fuzz_harness.h"

using namespace histconv;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kVersionFixFirst = 150212202;
constexpr int64_t kVersionFixLast = 150318162;

void CheckExportXml(const std::string& path) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                         XML_PARSE_NOWARNING);
  if (doc == nullptr) fuzz::Fail("the export XML is not well-formed");
  xmlNodePtr root = xmlDocGetRootElement(doc);
  bool good = root != nullptr && xmlStrcmp(root->name, BAD_CAST "data") == 0;
  for (xmlNodePtr n = good ? root->children : nullptr; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST "object") != 0) good = false;
  }
  xmlFreeDoc(doc);
  if (!good) fuzz::Fail("the export XML is not a data root with object elements");
}

void CheckOnly(const std::string& folder, std::initializer_list<std::string> names) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    bool known = false;
    for (const std::string& n : names) known = known || n == name;
    if (!known) fuzz::Fail("the export left " + entry.path().string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::QuietEnv env;
  const fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Clear();

  const std::string src = scratch.File("src");
  const std::string out = scratch.File("out");
  fuzz::MakeDir(src);
  fuzz::MakeDir(out);
  const std::string his = src + "/h.his";
  const std::string report = out + "/report.txt";
  fuzz::WriteBytes(his, data, size);

  std::string xml;
  int64_t version = 0;
  try {
    XmlMaker maker(env, his, his, std::nullopt, std::nullopt, out + "/", ".his", 1);
    if (maker.Run() != 0) return 0;
    xml = maker.G_xmlPath;
    version = maker.GetKSUVersion();
    maker.MakeReport(his, maker.G_aryWithSettings, report);
  } catch (const Error&) {
    return 0;
  }

  const std::string name = fs::path(xml).filename().string();
  const size_t tag = name.rfind("_ЗАРЕЛ_");
  bool whole = tag != std::string::npos && name.size() >= 4 &&
               name.compare(name.size() - 4, 4, ".xml") == 0;
  for (size_t i = 0; whole && i < tag; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    whole = c >= 0x20 && c != 0x7F && std::strchr("<>:\"/\\|?*", c) == nullptr;
  }
  if (!whole) fuzz::Fail("the export XML lost its default name: " + name);
  CheckExportXml(xml);
  CheckOnly(out, {fs::path(xml).filename().string(), "report.txt"});
  CheckOnly(src, {"h.his"});
  const std::string now = histconv::testing::ReadFileBytes(his);
  const bool same = now.size() == size && (size == 0 || std::memcmp(now.data(), data, size) == 0);
  if (!same && (version < kVersionFixFirst || version > kVersionFixLast)) {
    fuzz::Fail("the export changed its source (version " + std::to_string(version) + ")");
  }
  return 0;
}
