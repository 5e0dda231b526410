// Fuzzes the dictionary import and the "ormelia" check with a fuzzed dictionary export XML:
// the XML is imported into a new history database (LogToDb), then checked for its
// "ormelia" element (which, when missing, removes the leftovers named after the XML).
// Besides the sanitizers, the harness checks that the database built is sound and that the
// check removes nothing but the leftovers.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "archive/ormelia_check.h"
#include "convert/log_convertor.h"
#include "db/sqlite.h"
#include "support/fuzz_harness.h"
#include "trace/tracelog.h"

using namespace histconv;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::QuietEnv env;
  static Velkor::Tracelog trace(env);
  const fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Clear();

  const std::string xml = scratch.File("h.xml");
  const std::string db = scratch.File("h.his");
  const std::string other = scratch.File("other.xml");
  fuzz::WriteBytes(xml, data, size);
  fuzz::WriteBytes(other, data, 0);

  LogConvertor convertor(trace);
  try {
    const int32_t r = convertor.LogToDb(xml, db);
    if (r != 0 && r != -1) fuzz::Fail("LogToDb returned " + std::to_string(r));
    sql::Connection c(db, sql::Connection::Mode::kReadOnly);
    sql::Statement check = c.Prepare("PRAGMA integrity_check");
    if (!check.Step() || check.CellText(0) != "ok") fuzz::Fail("the database built is damaged");
  } catch (const Error&) {
  }

  try {
    const int32_t r = OrmeliaBlockVerificy(env, xml);
    if (r != 0 && r != -8) fuzz::Fail("OrmeliaBlockVerificy returned " + std::to_string(r));
    // -8 removes the XML (a leftover named after it) but never other files.
    if (r == -8 && Exists(xml)) fuzz::Fail("the rejected XML stayed");
    if (r == 0 && !Exists(xml)) fuzz::Fail("the accepted XML was removed");
  } catch (const Error&) {
  }
  if (!Exists(other)) fuzz::Fail("the check removed another file");
  return 0;
}
