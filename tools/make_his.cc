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
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "db/sqlite.h"
#include "db/sql_master.h"
#include "platform/env.h"
#include "trace/tracelog.h"
#include "text/date_text.h"

namespace {

using histconv::sql::Connection;
using histconv::sql::Statement;

struct Options {
  std::string out;
  int64_t rows = 2880;
  int params = 40;
  int exported = 12;
  uint64_t seed = 1;
  int64_t version = 160101001;   // outside the range that gets the iPump fix
  bool charts = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: make_his --out PATH [--rows N] [--params P] [--exported E] [--seed S]"
               " [--version V] [--charts]\n"
               "  P >= 6 parameters (ids 1..P; 1 is \"Version\", 2 is \"p_I\"),"
               " 1 <= E <= P - 1 exported\n");
  return 2;
}

bool ParseOptions(int argc, char** argv, Options& o) {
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

// A small deterministic generator (splitmix64): the same seed gives the same file.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }   // [0, 1)

 private:
  uint64_t state_;
};

struct Sensor {
  int degree;      // decimal places
  double base, amplitude, period, phase, noise;
};

double Rounded(double value, int degree) {
  const double scale = std::pow(10.0, degree);
  return std::nearbyint(value * scale) / scale;
}

using Value = std::variant<int64_t, std::string>;

void Insert(Connection& db, const std::string& sql, const std::vector<Value>& values) {
  Statement st = db.Prepare(sql);
  int i = 1;
  for (const Value& v : values) {
    if (const auto* n = std::get_if<int64_t>(&v)) st.BindInt64(i++, *n);
    else st.BindText(i++, std::get<std::string>(v));
  }
  st.Run();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return Usage();
  try {
    Velkor::Tracelog trace(histconv::Env::Default());
    const histconv::SqlMaster master(trace);
    if (master.CreateDbFull(o.out) != 0) throw std::runtime_error("cannot create " + o.out);
    Connection db(o.out, Connection::Mode::kReadWrite);
    db.Exec("PRAGMA synchronous=off ");
    db.Exec("PRAGMA journal_mode =off");
    db.Exec("BEGIN");
    Random rnd(o.seed);

    // Settings dictionary: the station's numbers first, then ordinary settings.
    const std::vector<std::string> kSettingNames = {"WellNumber", "Reserve", "ClusterNumber",
                                                    "FieldNumber", "StationNumber"};
    const int kSettings = 30;
    std::vector<int64_t> setting_ids;
    for (int id = 1; id <= kSettings; ++id) {
      std::string name = id <= 5 ? kSettingNames[id - 1] : "s_" + std::to_string(id);
      Insert(db, "INSERT INTO settings_dictionary VALUES (?, ?, ?, '', 0, 65535, 0, ?, 0);",
             {int64_t{id}, name, "Уставка " + std::to_string(id), int64_t{id <= 5 ? 0 : id % 3}});
      setting_ids.push_back(id);
    }

    // Parameter dictionary: 1 "Version", 2 "p_I" (current), the rest sensors.
    std::vector<int64_t> param_ids;
    std::vector<Sensor> sensors;
    for (int id = 1; id <= o.params; ++id) {
      std::string name = id == 1 ? "Version" : id == 2 ? "p_I" : "p_" + std::to_string(id);
      int degree = id == 1 ? 0 : id == 2 ? 1 : id % 4;
      Insert(db, "INSERT INTO params_dictionary VALUES (?, ?, ?, ?, ?);",
             {int64_t{id}, name, id == 2 ? "Ток" : "Параметр " + std::to_string(id),
              std::string(id == 2 ? "А" : ""), int64_t{degree}});
      param_ids.push_back(id);
      double base = 10 + 500 * rnd.Uniform();
      sensors.push_back({degree, base, base * 0.1 * rnd.Uniform(), 60 + 1440 * rnd.Uniform(),
                         6.283 * rnd.Uniform(), base * 0.002});
    }
    Insert(db, "INSERT INTO constants (constants, Val) VALUES (?, ?);",
           {std::string("consider_the_degree"), int64_t{1}});
    for (int id = 1; id <= 3; ++id) {
      Insert(db, "INSERT INTO params_service VALUES (?, ?, ?);",
             {int64_t{id}, "srv" + std::to_string(id), "Служебный " + std::to_string(id)});
    }

    // The export list: five settings items, then "iPump" and the other parameters.
    int64_t item = 1;
    for (int id = 1; id <= 5; ++id) {
      std::string name = id == 1 ? "Well" : id == 2 ? "Reserve" : id == 3 ? "Cluster"
                       : id == 4 ? "Field" : "Station";
      Insert(db, "INSERT INTO ormelia VALUES (?, ?, 0, ?);", {item++, name, int64_t{id}});
    }
    // Exported parameters spread over ids 3..P ("iPump" first); "Version" is not one.
    for (int k = 0; k < o.exported; ++k) {
      int64_t id = 3 + (static_cast<int64_t>(k) * (o.params - 2)) / o.exported;
      if (id > o.params) id = o.params;
      std::string name = k == 0 ? "iPump" : "prm" + std::to_string(id);
      Insert(db, "INSERT INTO ormelia VALUES (?, ?, 1, ?);", {item++, name, id});
    }

    if (o.charts) {
      // Charts "Токи" (p2..p5) and "Температуры" (p11, p12 where they exist), bookmark groups
      // of p2..p4 and p5..p7, and the required parameters.
      Insert(db, "INSERT INTO chart_list VALUES (1, 'chCurrents', 'Токи');", {});
      Insert(db, "INSERT INTO chart_list VALUES (2, 'chTemperatures', 'Температуры');", {});
      for (int64_t id : {2, 3, 4, 5, 11, 12}) {
        if (id > o.params) continue;
        Insert(db, "INSERT INTO chart (id_chart_list, dic, id_dictionary) VALUES (?, 1, ?);",
               {int64_t{id <= 5 ? 1 : 2}, id});
      }
      Insert(db, "INSERT INTO bookmarks_list VALUES (1, 'bmMotor', 'Двигатель');", {});
      Insert(db, "INSERT INTO bookmarks_list VALUES (2, 'bmWell', 'Скважина');", {});
      for (int64_t id = 2; id <= 7; ++id) {
        Insert(db, "INSERT INTO bookmarks (id_bm_group, dic, id_dictionary) VALUES (?, 1, ?);",
               {int64_t{id <= 4 ? 1 : 2}, id});
      }
      for (int64_t id : {1, 2}) {
        Insert(db, "INSERT INTO params_required (Title, Nicname, id_dictionary) VALUES (?, ?, ?);",
               {"Параметр " + std::to_string(id), "p_" + std::to_string(id), id});
      }
    }

    master.CreateTableSettings(db);
    if (master.CreateTableParams(db) != 0) throw std::runtime_error("cannot create params");

    // Settings history: a few changes; the last row holds the station's numbers.
    {
      std::string sql = "INSERT INTO settings VALUES (?, 1, 2, ?, ?, ?";
      for (size_t i = 0; i < setting_ids.size(); ++i) sql += ", ?";
      Statement st = db.Prepare(sql + ");");
      for (int row = 1; row <= 8; ++row) {
        int b = 1;
        st.BindInt64(b++, row);
        st.BindInt64(b++, 1 + row % kSettings);
        st.BindDouble(b++, row - 1);
        st.BindDouble(b++, row);
        for (int64_t id : setting_ids) {
          double v = id == 1 ? 1234 : id == 2 ? row : id == 3 ? 56 : id == 4 ? 7 : id == 5 ? 3
                   : Rounded(100 * rnd.Uniform(), static_cast<int>(id % 3));
          st.BindDouble(b++, v);
        }
        st.Run();
        st.Reset();
      }
    }

    // Parameter history: one record a minute.
    {
      std::string sql = "INSERT INTO params (ID, DTime, ID_Events, KOD_KSU, KOD_PUPCH,"
                        " ID_Defenses, KODI_PUPCH, KODI_KSU";
      std::string marks = "?, ?, ?, ?, ?, ?, '', ''";
      for (int64_t id : param_ids) {
        sql += ", p" + std::to_string(id);
        marks += ", ?";
      }
      Statement st = db.Prepare(sql + ") VALUES (" + marks + ");");
      const int64_t start = histconv::ToUnixSeconds({2016, 10, 25, 0, 0, 0});
      for (int64_t row = 1; row <= o.rows; ++row) {
        int b = 1;
        st.BindInt64(b++, row);
        st.BindText(b++, histconv::NormalisedText(*histconv::FromUnixSeconds(
                             static_cast<uint64_t>(start + (row - 1) * 60))));
        st.BindInt64(b++, row % 97 == 0 ? 12 : 0);
        st.BindInt64(b++, 1);
        st.BindInt64(b++, 0);
        st.BindInt64(b++, row % 211 == 0 ? 3 : 0);
        for (size_t i = 0; i < sensors.size(); ++i) {
          if (param_ids[i] == 1) {
            st.BindDouble(b++, static_cast<double>(o.version));
            continue;
          }
          const Sensor& s = sensors[i];
          double t = static_cast<double>(row);
          double v = s.base + s.amplitude * std::sin(6.283185307179586 * t / s.period + s.phase) +
                     s.noise * (rnd.Uniform() - 0.5);
          st.BindDouble(b++, Rounded(v, s.degree));
        }
        st.Run();
        st.Reset();
      }
    }
    db.Exec("COMMIT");
    db.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_his: %s\n", e.what());
    return 1;
  }
  return 0;
}
