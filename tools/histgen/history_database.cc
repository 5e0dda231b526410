/*
 * Builds a SQLite history in one pass: SqlMaster creates the file, then one connection fills the
 * dictionaries, the export list, the optional viewer tables and the two history tables inside a
 * single transaction. The dictionary steps also collect ids and sensor curves in memory, and the
 * history inserts take their columns and values from those lists. One Rng started from the seed
 * serves the sensor curves first, then the settings values, then the noise of the parameter
 * records. The order of the steps is therefore part of the result: adding or moving a draw changes
 * the values after it.
 */
#include "histgen/history_database.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "db/sql_master.h"
#include "db/sqlite.h"
#include "histgen/rng.h"
#include "text/date_text.h"
#include "trace/tracelog.h"

namespace histconv::histgen {

namespace {

using sql::Connection;
using sql::Statement;


struct Sensor {
  int degree;      // decimal places
  double base, amplitude, period, phase, noise;
};

// Scales, rounds to a whole number and scales back: Rounded(12.34, 1) goes 123.4, 123, 12.3. In
// the default rounding mode halves go to the even neighbour, so Rounded(2.5, 0) is 2.
double Rounded(double value, int degree) {
  const double scale = std::pow(10.0, degree);
  return std::nearbyint(value * scale) / scale;
}

using Value = std::variant<int64_t, std::string>;

// Placeholders take the values in order, counted from 1 as SQLite does. Each call prepares its
// statement anew, which suits the short dictionaries; the history loops below prepare once and
// reuse.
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

void WriteHistoryDatabase(const DatabaseOptions& o, Env& env) {
  Velkor::Tracelog trace(env);
  const SqlMaster master(trace);
  if (master.CreateDbFull(o.out) != 0) throw std::runtime_error("cannot create " + o.out);
  Connection db(o.out, Connection::Mode::kReadWrite);
  db.Exec("PRAGMA synchronous=off ");
  db.Exec("PRAGMA journal_mode =off");
  db.Exec("BEGIN");
  // Takes the seed as the raw state; Rng(o.seed) would spread it first and give other values for
  // the same seed.
  Rng rnd = Rng::FromState(o.seed);

  // Settings dictionary: the station's numbers first, then ordinary settings.
  const std::vector<std::string> kSettingNames = {"WellNumber", "Reserve", "ClusterNumber",
                                                  "FieldNumber", "StationNumber"};
  const int kSettings = 30;
  std::vector<int64_t> setting_ids;
  for (int id = 1; id <= kSettings; ++id) {
    std::string name = id <= 5 ? kSettingNames[id - 1] : "s_" + std::to_string(id);
    // Ordinary settings get id % 3 here, the same number that sets the decimals of their values in
    // the settings history: setting 7 gets 1, setting 8 gets 2.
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
    // Four draws for each id. The braced list is evaluated left to right, so amplitude, period and
    // phase get their draws in that order. Id 1 draws too, though its curve is not used, which
    // keeps sensors[i] and param_ids[i] on the same parameter.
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
    // For 40 parameters and 12 exports, k = 0, 1 and 11 give ids 3, 6 and 37. With params - 1
    // exports there is one item more than ids, so k = 0 and k = 1 both give 3.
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

  // The inserts below are prepared against these two tables, so they must exist first, and params
  // needs one column (p1, p2 and so on) for each id in param_ids.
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
    const int64_t start = ToUnixSeconds({2016, 10, 25, 0, 0, 0});
    for (int64_t row = 1; row <= o.rows; ++row) {
      int b = 1;
      st.BindInt64(b++, row);
      st.BindText(b++, NormalisedText(*FromUnixSeconds(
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
        // t counts records from 1, so a period is in minutes. The noise stays within a thousandth
        // of the base: for base 200 it is at most 0.2 either way.
        double v = s.base + s.amplitude * std::sin(6.283185307179586 * t / s.period + s.phase) +
                   s.noise * (rnd.Uniform() - 0.5);
        st.BindDouble(b++, Rounded(v, s.degree));
      }
      st.Run();
      st.Reset();
    }
  }
  // Both history statements have gone out of scope by now; SQLite cannot finish closing a
  // connection that still has live statements.
  db.Exec("COMMIT");
  db.Close();
}

}  // namespace histconv::histgen
