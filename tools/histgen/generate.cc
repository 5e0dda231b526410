#include "histgen/generate.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "histgen/archive_writer.h"
#include "histgen/binary_histories.h"
#include "histgen/dictionary_xml.h"
#include "histgen/model.h"
#include "platform/env.h"
#include "text/path_text.h"

namespace histconv::histgen {

Output Generate(const Options& o, const std::string& folder, const std::string& base,
                bool keep_inner) {
  if (base.empty() || !IsBareName(base)) throw Error("histgen: the base name must be a bare name");
  if (o.encoding != "UTF-8" && o.encoding != "windows-1251") {
    throw Error("histgen: encoding must be UTF-8 or windows-1251");
  }
  if (o.records < 0 || o.records > INT32_MAX) throw Error("histgen: records out of range");
  Env::Default().MakeDirs(folder);
  const Model m = BuildModel(o);
  Output out;
  out.xml = JoinPath(folder, base + ".xml");
  out.parhist = JoinPath(folder, base + ".parhist");
  out.sethist = JoinPath(folder, base + ".sethist");
  out.htr = JoinPath(folder, base + ".htr");
  out.records = o.records;
  out.setrecords = SetRecordCount(o);
  out.well = m.well;
  out.cluster = m.cluster;
  out.field = m.field;
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  WriteDictionaryXml(m, o, out.xml);
  WriteParhist(m, o, out.parhist);
  WriteSethist(m, o, out.sethist);
  std::vector<ArchiveEntry> entries = {{base + ".xml", out.xml},
                                       {base + ".parhist", out.parhist},
                                       {base + ".sethist", out.sethist}};
  if (o.erhist > 0) {
    out.erhist = JoinPath(folder, base + ".erhist");
    WriteErhist(m, o, out.erhist);
    entries.push_back({base + ".erhist", out.erhist});
  }
  auto t1 = Clock::now();
  const int64_t mtime = StartSeconds(o) + 60 * o.records;
  const std::string inner = JoinPath(folder, base);
  WriteArchive(inner, entries, o.format, o.level, mtime);
  WriteArchive(out.htr, {{base, inner}}, o.format, o.level, mtime);
  if (!keep_inner) Env::Default().RemoveFile(inner);
  out.files_seconds = std::chrono::duration<double>(t1 - t0).count();
  out.archives_seconds = std::chrono::duration<double>(Clock::now() - t1).count();
  return out;
}

}  // namespace histconv::histgen
