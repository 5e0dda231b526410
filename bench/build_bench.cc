// build_bench: times the history database builder in isolation, on the files of an unpacked
// history archive (DICTIONARY.xml with its .parhist and .sethist beside it).
//
//   build_bench DICTIONARY.xml decrypt   Decryptor::Decrypt as the pipeline calls it; the
//                                        database is left beside the XML (.his)
//   build_bench DICTIONARY.xml params    the dictionary import, then ImportParhist and
//                                        ImportSethist each timed on their own, on a
//                                        connection set up as Decrypt sets up its own
//
// Prints lines in the form of ref_decode's: "<step>: <rows> rows in <s> s (<rows/s> rows/s)".
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "archive/decryptor.h"
#include "convert/log_convertor.h"
#include "db/sqlite.h"
#include "platform/env.h"
#include "text/path_text.h"
#include "trace/tracelog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

long long Rows(histconv::sql::Connection& c, const char* table) {
  auto st = c.Prepare(std::string("SELECT count(*) FROM ") + table);
  return st.Step() ? static_cast<long long>(st.ColumnInt64(0)) : 0;
}

void Line(const char* step, long long rows, double s) {
  // On a line of its own: the decoder writes its "* " marks without a line end.
  std::printf("\n%s: %lld rows in %.3f s (%.0f rows/s)\n", step, rows, s, s > 0 ? rows / s : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: build_bench DICTIONARY.xml decrypt|params\n");
    return 2;
  }
  const std::string xml = argv[1], mode = argv[2];
  const std::string db = histconv::ChangeExtension(xml, ".his");
  Velkor::Tracelog trace(histconv::Env::Default());
  try {
    if (mode == "decrypt") {
      auto t0 = Clock::now();
      histconv::Decryptor decryptor(trace);
      int rc = decryptor.Decrypt(xml);
      double s = Since(t0);
      if (rc != 0) {
        std::fprintf(stderr, "build_bench: Decrypt returned %d\n", rc);
        return 1;
      }
      histconv::sql::Connection c(db, histconv::sql::Connection::Mode::kReadOnly);
      Line("decrypt", Rows(c, "params"), s);
      return 0;
    }
    if (mode != "params") {
      std::fprintf(stderr, "build_bench: mode is decrypt or params\n");
      return 2;
    }
    histconv::LogConvertor convertor(trace);
    auto t0 = Clock::now();
    if (convertor.LogToDb(xml, db) != 0) {
      std::fprintf(stderr, "build_bench: LogToDb failed\n");
      return 1;
    }
    std::printf("dictionaries: %.3f s\n", Since(t0));
    std::fflush(stdout);
    // The connection is set up as Decryptor::Decrypt sets up its own.
    histconv::sql::Connection c(db, histconv::sql::Connection::Mode::kReadWrite);
    c.Exec("PRAGMA synchronous=OFF");
    c.Exec("PRAGMA journal_mode=MEMORY");
    t0 = Clock::now();
    int rc = convertor.ImportParhist(histconv::ChangeExtension(xml, ".parhist"), c);
    double s = Since(t0);
    if (rc != 0) {
      std::fprintf(stderr, "build_bench: ImportParhist returned %d\n", rc);
      return 1;
    }
    Line("params", Rows(c, "params"), s);
    t0 = Clock::now();
    rc = convertor.ImportSethist(histconv::ChangeExtension(xml, ".sethist"), c);
    s = Since(t0);
    if (rc != 0) {
      std::fprintf(stderr, "build_bench: ImportSethist returned %d\n", rc);
      return 1;
    }
    Line("settings", Rows(c, "settings"), s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
