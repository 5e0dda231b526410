// histgen: writes a synthetic controller history (dictionary export XML, .parhist, .sethist)
// and packs it into a two-layer history archive (.htr). See tools/README.md; the generator
// itself is the library tools/histgen/.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "histgen/generate.h"
#include "histgen/options.h"
#include "platform/env.h"

namespace {

using histconv::histgen::ArchiveFormat;
using histconv::histgen::Options;

const char kUsage[] =
    "usage: histgen [options]\n"
    "  -out DIR            output folder (default .)\n"
    "  -name B             base name: writes B.xml, B.parhist, B.sethist, B.htr (default history)\n"
    "  -records R          parameter history records, one per minute (default 1000)\n"
    "  -params N           parameters in params_dictionary, >= 2 (default 40)\n"
    "  -settings M         settings in settings_dictionary, >= 5 (default 30)\n"
    "  -exported E         exported parameters (ormelia rows with dic=1), 1..N-1 (default min(10, N-1))\n"
    "  -setrecords K       settings history records (default R/100, at least 1)\n"
    "  -seed S             seed of the generated values (default 1)\n"
    "  -start DATE         time of the first record, \"yyyy.MM.dd HH:mm:ss\" (default 2016.10.25 00:00:00)\n"
    "  -format 7z|zip      container of both archive layers (default 7z)\n"
    "  -encoding E         UTF-8 or windows-1251 for the dictionary XML (default UTF-8)\n"
    "  -degree on|off      the consider_the_degree constant (default on)\n"
    "  -level L            compression level 0..9 (default: 0 for 7z, the library's default for zip)\n"
    "  -ksu-version V      constant value of the Version parameter (default 150401100)\n"
    "  -erhist E           also write B.erhist, an error history of E parameter changes (default 0)\n"
    "  -htr-only           remove B.xml, B.parhist, B.sethist (and B.erhist) after packing\n"
    "  -keep-inner         keep the inner archive B beside B.htr\n";

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "histgen: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

int64_t Integer(std::string_view name, const char* text) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') Fail(std::string(name) + " needs an integer");
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string folder = ".";
  std::string base = "history";
  bool htr_only = false, keep_inner = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "-htr-only") { htr_only = true; continue; }
    if (a == "-keep-inner") { keep_inner = true; continue; }
    if (i + 1 >= argc) Fail("missing value after " + std::string(a));
    const char* v = argv[++i];
    if (a == "-out") folder = v;
    else if (a == "-name") base = v;
    else if (a == "-records") o.records = Integer(a, v);
    else if (a == "-params") o.params = static_cast<int>(Integer(a, v));
    else if (a == "-settings") o.settings = static_cast<int>(Integer(a, v));
    else if (a == "-exported") o.exported = static_cast<int>(Integer(a, v));
    else if (a == "-setrecords") o.setrecords = Integer(a, v);
    else if (a == "-seed") o.seed = static_cast<uint64_t>(Integer(a, v));
    else if (a == "-start") o.start = v;
    else if (a == "-ksu-version") o.ksu_version = Integer(a, v);
    else if (a == "-erhist") o.erhist = Integer(a, v);
    else if (a == "-level") o.level = static_cast<int>(Integer(a, v));
    else if (a == "-format") {
      std::string_view f = v;
      if (f == "7z") o.format = ArchiveFormat::k7z;
      else if (f == "zip") o.format = ArchiveFormat::kZip;
      else Fail("-format is 7z or zip");
    } else if (a == "-encoding") {
      std::string e = v;
      if (e == "utf-8" || e == "UTF-8" || e == "utf8") o.encoding = "UTF-8";
      else if (e == "windows-1251" || e == "cp1251" || e == "WINDOWS-1251") o.encoding = "windows-1251";
      else Fail("-encoding is UTF-8 or windows-1251");
    } else if (a == "-degree") {
      std::string_view d = v;
      if (d == "on" || d == "1") o.degree = true;
      else if (d == "off" || d == "0") o.degree = false;
      else Fail("-degree is on or off");
    } else {
      Fail("unknown option " + std::string(a));
    }
  }
  try {
    auto out = histconv::histgen::Generate(o, folder, base, keep_inner);
    const double rate = out.files_seconds > 0 ? static_cast<double>(out.records) / out.files_seconds : 0.0;
    std::printf("%s: %lld parameter records x %d parameters, %lld settings records x %d settings; "
                "well %d, cluster %d, field %d\n"
                "files written in %.2f s (%.0f records/s), archives packed in %.2f s\n",
                out.htr.c_str(), static_cast<long long>(out.records), o.params,
                static_cast<long long>(out.setrecords), o.settings, out.well, out.cluster,
                out.field, out.files_seconds, rate, out.archives_seconds);
    if (htr_only) {
      histconv::Env& env = histconv::Env::Default();
      env.RemoveFile(out.xml);
      env.RemoveFile(out.parhist);
      env.RemoveFile(out.sethist);
      if (!out.erhist.empty()) env.RemoveFile(out.erhist);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
