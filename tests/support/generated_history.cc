#include "support/generated_history.h"

#include <cstdint>
#include <filesystem>

#include "archive/decryptor.h"
#include "common/error.h"
#include "convert/log_convertor.h"
#include "db/sqlite.h"
#include "histgen/generate.h"
#include "support/test_env.h"
#include "trace/tracelog.h"

namespace histconv::testing {

namespace fs = std::filesystem;

std::string BuildGeneratedHistory(const histgen::Options& options, const std::string& folder,
                                  const std::string& base) {
  const histgen::Output out = histgen::Generate(options, folder, base);
  TestEnv env;
  Velkor::Tracelog tracelog(env);
  if (Decryptor(tracelog).Decrypt(out.xml) != 0) throw Error("history " + base + " not built");
  const std::string his = folder + kPathSeparator + base + ".his";
  // The error history merged in as the archive's import merges it.
  if (!out.erhist.empty()) {
    sql::Connection db(his, sql::Connection::Mode::kReadWrite);
    if (LogConvertor(tracelog).ImportErhist(out.erhist, db) != 0) {
      throw Error("error history of " + base + " not merged");
    }
  }
  return his;
}

namespace {

// The folder of the shared histories, removed when the test program ends.
const TempDir& SharedFolder() {
  static const TempDir dir;
  return dir;
}

std::string BuildShared(const std::string& base, int64_t version) {
  histgen::Options o;
  o.records = 3000;
  o.params = 20;
  o.settings = 10;
  o.seed = 11;
  o.ksu_version = version;
  return BuildGeneratedHistory(o, SharedFolder().path(), base);
}

}  // namespace

const std::string& PlainGeneratedHistory() {
  static const std::string his = BuildShared("plain", 150401100);
  return his;
}

const std::string& RepointingGeneratedHistory() {
  static const std::string his = BuildShared("repointed", 150300000);
  return his;
}

histgen::Options ErrorHistoryOptions() {
  histgen::Options o;
  o.records = 600;
  o.params = 12;
  o.erhist = 40;
  return o;
}

const std::string& ErrorGeneratedHistory() {
  static const std::string his =
      BuildGeneratedHistory(ErrorHistoryOptions(), SharedFolder().path(), "errors");
  return his;
}

void SwapRecordTimes(const std::string& his) {
  sql::Connection(his).Exec(
      "CREATE TEMP TABLE t AS SELECT ID, DTime FROM params WHERE ID BETWEEN 11 AND 30;"
      "UPDATE params SET DTime = (SELECT t.DTime FROM t WHERE t.ID = "
      "CASE WHEN params.ID <= 20 THEN params.ID + 10 ELSE params.ID - 10 END) "
      "WHERE ID BETWEEN 11 AND 30;");
}

std::string CopyHistory(const std::string& his, const std::string& folder) {
  const std::string to = folder + kPathSeparator + fs::path(his).filename().string();
  fs::copy_file(his, to, fs::copy_options::overwrite_existing);
  return to;
}

}  // namespace histconv::testing
