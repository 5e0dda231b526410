// make_his: writes a synthetic history database (".his") shaped like the ones the
// converter builds from a station's archive: the twenty fixed tables, dictionaries with a
// "Version" and a "p_I" parameter, the ormelia export list (settings items first: well,
// reserve, cluster, field, station, then the exported parameters), a settings history and
// a parameter history of minute-spaced records with smooth sensor values. With --charts the
// dictionaries also hold what a viewer shows (two charts, two bookmark groups, the required
// parameters), as the dictionaries of a station's archive do.
//
//   make_his --out PATH [--rows N] [--params P] [--exported E] [--seed S] [--version V]
//            [--charts]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "histgen/history_database.h"
#include "platform/env.h"

namespace {

using histconv::histgen::DatabaseOptions;

int Usage() {
  std::fprintf(stderr,
               "usage: make_his --out PATH [--rows N] [--params P] [--exported E] [--seed S]"
               " [--version V] [--charts]\n"
               "  P >= 6 parameters (ids 1..P; 1 is \"Version\", 2 is \"p_I\"),"
               " 1 <= E <= P - 1 exported\n");
  return 2;
}

bool ParseOptions(int argc, char** argv, DatabaseOptions& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--charts") {
      o.charts = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--out") o.out = v;
    else if (a == "--rows") o.rows = std::atoll(v);
    else if (a == "--params") o.params = std::atoi(v);
    else if (a == "--exported") o.exported = std::atoi(v);
    else if (a == "--seed") o.seed = std::strtoull(v, nullptr, 10);
    else if (a == "--version") o.version = std::atoll(v);
    else return false;
  }
  return !o.out.empty() && o.rows >= 0 && o.params >= 6 && o.exported >= 1 &&
         o.exported <= o.params - 1;
}

}  // namespace

int main(int argc, char** argv) {
  DatabaseOptions o;
  if (!ParseOptions(argc, argv, o)) return Usage();
  try {
    histconv::histgen::WriteHistoryDatabase(o, histconv::Env::Default());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_his: %s\n", e.what());
    return 1;
  }
  return 0;
}
