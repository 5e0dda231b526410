/*
 * Turns the options into the dictionaries a generated history is written from: parameters with
 * their curves, settings with ranges and start values, and the export list. Tables of named
 * entries are used up first, and generic entries from the random generator fill the rest. One Rng
 * runs through the parameters, then the settings, then the well, cluster and field numbers, so a
 * larger dictionary shifts the later draws and can change those numbers too. Ids are the position
 * plus 1, and the export list refers to its targets by these ids.
 */
#include "histgen/model.h"

#include <algorithm>
#include <iterator>
#include <numbers>

#include "common/error.h"
#include "histgen/rng.h"

namespace histconv::histgen {

Model BuildModel(const Options& o) {
  if (o.params < 2) throw Error("histgen: at least 2 parameters (Version and p_I) are needed");
  if (o.settings < 5) throw Error("histgen: at least 5 settings are needed");
  // A negative count picks the default: 10 for 40 parameters, 1 for 2. Version has no export row,
  // hence the limit of params - 1.
  const int exported_count = o.exported < 0 ? std::min(10, o.params - 1) : o.exported;
  if (exported_count < 1 || exported_count > o.params - 1) {
    throw Error("histgen: exported parameters must lie from 1 to parameters - 1");
  }
  Rng rng(o.seed ^ 0xD1C7u);
  Model m;

  // Named parameters first (as many as fit), then generic analogue inputs.
  struct Named { const char* name; const char* title; const char* units; int degree;
                 // A null exported name keeps the parameter out of the export list.
                 double base, amp, period, drift, noise; const char* exported; };
  static const Named kNamed[] = {
      {"Version", "Версия ПО контроллера", "", 0, 0, 0, 0, 0, 0, nullptr},
      {"p_I", "Ток двигателя", "А", 1, 25, 2.5, 1440, 0.4, 0.3, "iMotor"},
      {"p_Ia", "Ток фазы A", "А", 1, 25, 2.4, 1440, 0.4, 0.4, "iPump"},
      {"p_Ib", "Ток фазы B", "А", 1, 25.3, 2.4, 1440, 0.4, 0.4, "iB"},
      {"p_Ic", "Ток фазы C", "А", 1, 24.8, 2.4, 1440, 0.4, 0.4, "iC"},
      {"p_Uin", "Напряжение питающей сети", "В", 0, 380, 6, 720, 0, 2, "uIn"},
      {"p_F", "Выходная частота", "Гц", 1, 50, 0.6, 2880, 0, 0.05, "fOut"},
      {"p_Load", "Загрузка двигателя", "%", 0, 68, 6, 1440, -0.5, 1, "load"},
      {"p_Rizol", "Сопротивление изоляции", "кОм", 0, 8000, 250, 10080, -30, 20, "rIsol"},
      {"p_Pin", "Давление на приёме насоса", "атм", 2, 45, 3, 1440, -0.2, 0.15, "pIn"},
      {"p_Tin", "Температура на приёме насоса", "°C", 1, 86, 1.2, 1440, 0.1, 0.1, "tIn"},
      {"p_Tmot", "Температура обмотки двигателя", "°C", 1, 96, 2.5, 1440, 0.2, 0.2, "tMotor"},
      {"p_VibXY", "Вибрация радиальная", "g", 3, 0.21, 0.05, 360, 0, 0.01, "vibXY"},
      {"p_VibZ", "Вибрация осевая", "g", 3, 0.12, 0.03, 360, 0, 0.01, "vibZ"},
      {"p_Cos", "Коэффициент мощности", "", 2, 0.86, 0.03, 1440, 0, 0.005, "cosPhi"},
      {"p_P", "Активная мощность", "кВт", 1, 42, 4, 1440, 0, 0.5, "pAct"},
      {"p_Q", "Дебит жидкости", "м³/сут", 1, 120, 8, 4320, -1, 1, "qLiq"},
      {"p_Dyn", "Динамический уровень", "м", 0, 1450, 30, 4320, 2, 3, "hDyn"},
  };
  const int named_count = static_cast<int>(std::size(kNamed));
  std::vector<OrmeliaRow> exported;
  for (int k = 0; k < o.params; ++k) {
    Param p;
    p.id = k + 1;
    if (k < named_count) {
      const Named& n = kNamed[k];
      p.name = n.name; p.title = n.title; p.units = n.units; p.degree = n.degree;
      p.base = n.base; p.amp = n.amp; p.period = n.period; p.drift = n.drift; p.noise = n.noise;
      if (k == 0) {
        p.constant = true;
        p.constant_raw = o.ksu_version;
      }
      if (n.exported != nullptr) exported.push_back({n.exported, 1, p.id});
    } else {
      // The table has 18 entries, so k = 18 becomes input 1: id 19, name p_A1, export name prm19.
      int input = k - named_count + 1;
      p.name = "p_A" + std::to_string(input);
      p.title = "Аналоговый вход " + std::to_string(input);
      static const char* kUnits[] = {"", "мА", "В", "атм", "°C", "%"};
      p.units = kUnits[rng.Range(0, 5)];
      p.degree = static_cast<int>(rng.Range(0, 3));
      p.base = static_cast<double>(rng.Range(1, 500));
      p.amp = p.base * (0.02 + 0.1 * rng.Uniform());
      p.period = static_cast<double>(rng.Range(60, 10080));
      // Drift counts per 10^5 records and lies within half the amplitude either way.
      p.drift = (rng.Uniform() - 0.5) * p.amp;
      p.noise = p.amp * 0.05;
      exported.push_back({"prm" + std::to_string(p.id), 1, p.id});
    }
    // Drawn for every parameter, the constant one too, so a named parameter uses one draw and a
    // generic one seven.
    p.phase = 2 * std::numbers::pi * rng.Uniform();
    m.params.push_back(p);
  }
  // iPump leads the list: it points at the phase-A current when there is one, else at the
  // motor current.
  auto pump = std::find_if(exported.begin(), exported.end(),
                           [](const OrmeliaRow& r) { return r.name == "iPump"; });
  // Happens with exactly 2 parameters, when the list holds just iMotor; that row is renamed.
  if (pump == exported.end()) {
    exported.front().name = "iPump";
  } else {
    // iMotor, iPump, iB becomes iPump, iMotor, iB: the others keep their order.
    std::rotate(exported.begin(), pump, pump + 1);
  }
  // The list holds params - 1 rows here, so this can shorten it but not lengthen it. It has to
  // follow the move to the front, or a count of 1 would keep iMotor and drop iPump.
  exported.resize(static_cast<size_t>(exported_count));

  struct NamedSetting { const char* name; const char* title; const char* units;
                        // lo, hi and def are raw numbers, to be divided by 10^degree: FreqSet runs
                        // from 30.0 to 70.0 with a default of 50.0.
                        int64_t lo, hi, def; int degree; int transcript; bool fixed; };
  static const NamedSetting kSettings[] = {
      {"WellNum", "Номер скважины", "", 0, 99999, 0, 0, 0, true},
      {"Mode", "Режим работы", "", 0, 2, 0, 0, 1, false},
      {"ClusterNum", "Номер куста", "", 0, 9999, 0, 0, 0, true},
      {"FieldNum", "Номер месторождения (цеха)", "", 0, 999, 0, 0, 0, true},
      {"FreqSet", "Уставка частоты", "Гц", 300, 700, 500, 1, 0, false},
      {"Rotation", "Направление вращения", "", 0, 1, 0, 0, 2, false},
      {"UnderloadSet", "Уставка защиты от недогруза", "%", 10, 90, 40, 0, 0, false},
      {"OverloadSet", "Уставка защиты от перегруза", "%", 100, 200, 120, 0, 0, false},
      {"RestartDelay", "Задержка АПВ", "мин", 1, 999, 30, 0, 0, false},
      {"RestartEnable", "Разрешение АПВ", "", 0, 1, 1, 0, 3, false},
      {"RizolMin", "Уставка сопротивления изоляции", "кОм", 10, 5000, 500, 0, 0, false},
      {"PinMin", "Минимальное давление на приёме", "атм", 0, 10000, 1500, 2, 0, false},
      {"TmotMax", "Максимальная температура двигателя", "°C", 500, 1600, 1200, 1, 0, false},
  };
  const int named_settings = static_cast<int>(std::size(kSettings));
  for (int k = 0; k < o.settings; ++k) {
    Setting s;
    s.id = k + 1;
    if (k < named_settings) {
      const NamedSetting& n = kSettings[k];
      s.name = n.name; s.title = n.title; s.units = n.units;
      s.range_min = n.lo; s.range_max = n.hi; s.def = n.def; s.degree = n.degree;
      s.transcript = n.transcript; s.fixed = n.fixed;
    } else {
      int index = k - named_settings + 1;
      s.name = "Set" + std::to_string(index);
      s.title = "Уставка " + std::to_string(index);
      s.degree = static_cast<int>(rng.Range(0, 2));
      s.range_min = 0;
      s.range_max = rng.Range(10, 10000);
      s.def = rng.Range(s.range_min, s.range_max);
    }
    m.settings.push_back(s);
  }
  m.well = static_cast<int32_t>(rng.Range(100, 9999));
  m.cluster = static_cast<int32_t>(rng.Range(1, 350));
  m.field = static_cast<int32_t>(rng.Range(1, 60));
  // initial_settings runs parallel to settings. The three station numbers replace their def of 0,
  // and Mode starts at 1 though its def is 0.
  for (const Setting& s : m.settings) {
    int64_t v = s.def;
    if (s.name == "WellNum") v = m.well;
    if (s.name == "ClusterNum") v = m.cluster;
    if (s.name == "FieldNum") v = m.field;
    if (s.name == "Mode") v = 1;
    m.initial_settings.push_back(v);
  }

  // The export list: the five settings first (well, second setting, cluster, field, fifth),
  // then the exported parameters.
  m.ormelia = {{"nWell", 0, 1}, {"mode", 0, 2}, {"nCluster", 0, 3}, {"nField", 0, 4},
               {"fSet", 0, 5}};
  // Rows with dic 0 point at settings by position, so the first five entries of kSettings must
  // keep their places; rows with dic 1 point at parameters.
  m.ormelia.insert(m.ormelia.end(), exported.begin(), exported.end());
  return m;
}

}  // namespace histconv::histgen
