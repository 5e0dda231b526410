// Generator of synthetic controller histories: a dictionary export XML, a parameter history
// (.parhist), a settings history (.sethist), optionally an error history (.erhist), and the
// two-layer history archive (.htr) that holds them. Used by the histgen tool and by tests that need a history on disk.
//
// Header-only so that both the tool and the test binary can use it without a library of its
// own. Everything is deterministic for a given seed; memory does not grow with the record
// count (the binary histories are written in chunks, the archives stream from disk).
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.h"
#include "convert/xml_encodings.h"
#include "platform/archive_files.h"
#include "platform/env.h"
#include "text/date_text.h"
#include "text/path_text.h"

namespace histconv::histgen {

enum class ArchiveFormat { k7z, kZip };

// The checks are spread out: BuildModel tests params, settings and exported, StartSeconds tests
// start together with records, and Generate tests encoding and the range of records.
struct Options {
  int64_t records = 1000;        // parameter history records
  int params = 40;               // rows of params_dictionary (at least 2: Version and p_I)
  int settings = 30;             // rows of settings_dictionary (at least 5)
  int exported = -1;             // ormelia rows with dic = 1 (1 .. params - 1); -1: min(10, params - 1)
  int64_t setrecords = -1;       // settings history records; -1: one per 100 parameter records
  uint64_t seed = 1;
  std::string start = "2016.10.25 00:00:00";   // time of the first record
  ArchiveFormat format = ArchiveFormat::k7z;
  std::string encoding = "UTF-8";              // or "windows-1251"
  bool degree = true;                          // the constants row consider_the_degree
  // Compression level 0..9; -1: the generator's default, LZMA preset 0 for 7z (the fastest,
  // and on these noisy curves also the smallest) and the library's default for zip.
  int level = -1;
  int64_t ksu_version = 150401100;             // constant value of the Version parameter
  int64_t erhist = 0;            // error history records (single parameter changes); 0: no .erhist
};

struct Output {
  std::string xml, parhist, sethist, htr;
  std::string erhist;            // empty when no error history was asked for
  int64_t records = 0, setrecords = 0;
  int32_t well = 0, cluster = 0, field = 0;    // numbers carried by every settings record
  double files_seconds = 0, archives_seconds = 0;   // time spent writing the files, packing
};

// ---------------------------------------------------------------------------------------------
// Deterministic pseudo-random numbers (splitmix64): the same sequence on every platform.

class Rng {
 public:
  // The arithmetic wraps modulo 2^64, which unsigned types guarantee. Each function in this header
  // that draws numbers starts an Rng of its own from the seed, so one of them drawing more does
  // not disturb the others.
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and 1.0 cannot come
  // out.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }   // [0, 1)
  double Noise() { return Uniform() + Uniform() - 1.0; }                        // (-1, 1), peaked at 0
  // Needs lo <= hi. Range(1, 12) is 1 plus a draw modulo 12. Equal bounds still use up a draw, so
  // the sequence moves on.
  int64_t Range(int64_t lo, int64_t hi) {                                       // [lo, hi]
    return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }

 private:
  uint64_t state_;
};

// ---------------------------------------------------------------------------------------------
// The dictionaries.

struct Param {
  int id = 0;
  std::string name, title, units;
  int degree = 0;
  // Curve: base + amp * sin(2 pi (t / period) + phase) + drift * t / 10^5 + noise * U(-1, 1).
  double base = 0, amp = 0, period = 1440, phase = 0, drift = 0, noise = 0;
  // When set, the curve is ignored and constant_raw is stored as it is, without scaling by degree.
  bool constant = false;
  int64_t constant_raw = 0;
};

// Ranges and def are raw integers in steps of 10^-degree: PinMin has degree 2, so its def of 1500
// means 15.00.
struct Setting {
  int id = 0;
  std::string name, title, units;
  int64_t range_min = 0, range_max = 0, def = 0;
  int degree = 0;
  int transcript = 0;    // transcript_list ID, 0 for none
  bool fixed = false;    // never changed by the settings history (the well/cluster/field numbers)
};

struct OrmeliaRow {
  std::string name;
  int dic = 0;
  int id_dictionary = 0;
};

// Built once by BuildModel and then read by all the writers, which keeps the XML and the binary
// files in step: parameter and settings records carry one value for each entry of params or
// settings, in vector order.
struct Model {
  std::vector<Param> params;
  std::vector<Setting> settings;
  std::vector<OrmeliaRow> ormelia;
  std::vector<int64_t> initial_settings;   // raw value of every setting before the first change
  int32_t well = 0, cluster = 0, field = 0;
};

inline int64_t Pow10(int degree) {
  int64_t p = 1;
  for (int i = 0; i < degree; ++i) p *= 10;
  return p;
}

inline int32_t ClampRaw(double v) {
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::llround(v));
}

inline Model BuildModel(const Options& o) {
  if (o.params < 2) throw Error("histgen: at least 2 parameters (Version and p_I) are needed");
  if (o.settings < 5) throw Error("histgen: at least 5 settings are needed");
  const int exported_count = o.exported < 0 ? std::min(10, o.params - 1) : o.exported;
  if (exported_count < 1 || exported_count > o.params - 1) {
    throw Error("histgen: exported parameters must lie from 1 to parameters - 1");
  }
  Rng rng(o.seed ^ 0xD1C7u);
  Model m;

  // Named parameters first (as many as fit), then generic analogue inputs.
  struct Named { const char* name; const char* title; const char* units; int degree;
                 // Base, amplitude and noise are in real units, not raw: p_I swings 2.5 around 25,
                 // and degree 1 later turns 25 into 250. Period is in records.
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
      // The first entry must stay Version: it is the one made constant, and ErhistChanges, the
      // bookmarks and the first chart start at index 1 to pass it by.
      if (k == 0) {
        p.constant = true;
        p.constant_raw = o.ksu_version;
      }
      if (n.exported != nullptr) exported.push_back({n.exported, 1, p.id});
    } else {
      int input = k - named_count + 1;
      p.name = "p_A" + std::to_string(input);
      p.title = "Аналоговый вход " + std::to_string(input);
      static const char* kUnits[] = {"", "мА", "В", "атм", "°C", "%"};
      p.units = kUnits[rng.Range(0, 5)];
      p.degree = static_cast<int>(rng.Range(0, 3));
      p.base = static_cast<double>(rng.Range(1, 500));
      p.amp = p.base * (0.02 + 0.1 * rng.Uniform());
      p.period = static_cast<double>(rng.Range(60, 10080));
      p.drift = (rng.Uniform() - 0.5) * p.amp;
      p.noise = p.amp * 0.05;
      exported.push_back({"prm" + std::to_string(p.id), 1, p.id});
    }
    p.phase = 2 * std::numbers::pi * rng.Uniform();
    m.params.push_back(p);
  }
  // iPump leads the list: it points at the phase-A current when there is one, else at the
  // motor current.
  auto pump = std::find_if(exported.begin(), exported.end(),
                           [](const OrmeliaRow& r) { return r.name == "iPump"; });
  if (pump == exported.end()) {
    exported.front().name = "iPump";
  } else {
    std::rotate(exported.begin(), pump, pump + 1);
  }
  // Cutting comes after the rotation so that iPump survives even a count of 1.
  exported.resize(static_cast<size_t>(exported_count));

  struct NamedSetting { const char* name; const char* title; const char* units;
                        // transcript holds an ID of the transcript_list table that
                        // WriteDictionaryXml writes, such as 2 for Rotation; 0 means plain
                        // numbers. The first five rows are also reached by position, from ormelia
                        // and settings_required.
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
  m.ormelia.insert(m.ormelia.end(), exported.begin(), exported.end());
  return m;
}

// ---------------------------------------------------------------------------------------------
// Little-endian records.

inline void Put32(unsigned char* p, int32_t v) {
  // Shifts of an unsigned number are well defined for negative input too: -2 is stored as FE FF FF
  // FF. Writing byte by byte gives the same file on hosts of either byte order and needs no
  // alignment, which the 14-byte error records do not offer.
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

inline void Put16(unsigned char* p, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
}

// Ignores the result of fclose, so it suits files being read; ChunkWriter::Close closes by itself
// to see write errors.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File OpenForWrite(const std::string& path) {
  File f(Env::Default().CreateOrTruncateFile(path).release());
  if (!f) throw Error("histgen: cannot create " + path);
  return f;
}

// Buffers whole records and writes them in chunks of about 1 MiB.
class ChunkWriter {
 public:
  // Members are initialised in the order of their declaration, and buffer_ needs per_chunk_, so
  // keep that one before it. With 40 parameters a record has 184 bytes and a chunk holds 5698 of
  // them; a record above 1 MiB still gets a chunk of one.
  ChunkWriter(const std::string& path, size_t record_size)
      : path_(path), file_(OpenForWrite(path)), record_size_(record_size),
        per_chunk_(std::max<size_t>(1, (1u << 20) / record_size)),
        buffer_(per_chunk_ * record_size) {}
  // The pointer is good until the next call, which may write the chunk out and start again at the
  // front. The buffer is not cleared then, so the caller must fill every byte of the record or old
  // bytes go to disk.
  unsigned char* NextRecord() {
    if (used_ == per_chunk_) Flush();
    return buffer_.data() + (used_++) * record_size_;
  }
  // Must be called at the end: the destructor closes the file but does not write the records still
  // buffered. release() comes first so that the deleter does not close the file a second time, and
  // fclose is tested because a write error may show only there.
  void Close() {
    Flush();
    if (std::fclose(file_.release()) != 0) throw Error("histgen: cannot write " + path_);
  }

 private:
  void Flush() {
    size_t bytes = used_ * record_size_;
    if (bytes != 0 && std::fwrite(buffer_.data(), 1, bytes, file_.get()) != bytes) {
      throw Error("histgen: cannot write " + path_);
    }
    used_ = 0;
  }
  std::string path_;
  File file_;
  size_t record_size_, per_chunk_, used_ = 0;
  std::vector<unsigned char> buffer_;
};

// Converts the start and checks that the record times fit 32 bits, so the later casts to int32_t
// lose nothing. For 1000 records the last stamp is start + 59940; for 0 records the start alone is
// tested.
inline int64_t StartSeconds(const Options& o) {
  auto dt = ParseDateTime(o.start);
  if (!dt) throw Error("histgen: start date is not a date: " + o.start);
  int64_t s = ToUnixSeconds(*dt);
  int64_t last = s + 60 * std::max<int64_t>(0, o.records - 1);
  if (s < 0 || last > INT32_MAX) throw Error("histgen: time stamps must lie from 1970 to 2038");
  return s;
}

// The parameter history: records of 4 x (N + 6) bytes.
inline void WriteParhist(const Model& m, const Options& o, const std::string& path) {
  // Six 4-byte fields come first: number, time, event, ksu, pupch and defense at offsets 0 to 20.
  // Parameter k follows at 24 + 4k, so 40 parameters make 184 bytes.
  const size_t n = m.params.size();
  const size_t record_size = 4 * (n + 6);
  const int64_t start = StartSeconds(o);
  Rng rng(o.seed ^ 0x9A2u);
  std::vector<double> scale(n), omega(n);
  for (size_t k = 0; k < n; ++k) {
    // Worked out once, since the inner loop runs for each parameter of each record. Version has
    // period 0, which makes its omega infinite, but the constant branch below does not read it.
    scale[k] = static_cast<double>(Pow10(m.params[k].degree));
    omega[k] = 2 * std::numbers::pi / m.params[k].period;
  }
  ChunkWriter out(path, record_size);
  // ksu and pupch keep their values from record to record until an event sets them anew; event and
  // defense are cleared for each record.
  int32_t event = 0, defense = 0, ksu = 0x0001, pupch = 0x0010;
  for (int64_t i = 0; i < o.records; ++i) {
    unsigned char* r = out.NextRecord();
    // Service codes: mostly quiet, now and then an event; a protection trip carries a defense.
    event = 0;
    defense = 0;
    if (rng.Next() % 400 == 0) {
      // The ranges match the 12 events and 10 defenses of WriteDictionaryXml, whose IDs are these
      // codes.
      event = static_cast<int32_t>(rng.Range(1, 12));
      if (event == 3) defense = static_cast<int32_t>(rng.Range(1, 10));
      // Events 2 and 3 clear ksu and any other event sets it again, so a stop lasts until some
      // later event other than these two.
      ksu = (event == 2 || event == 3) ? 0x0000 : 0x0001;
      pupch = 0x0010 | (defense != 0 ? 0x0100 : 0);
    }
    Put32(r, static_cast<int32_t>(i + 1));
    Put32(r + 4, static_cast<int32_t>(start + 60 * i));
    Put32(r + 8, event);
    Put32(r + 12, ksu);
    Put32(r + 16, pupch);
    Put32(r + 20, defense);
    const double t = static_cast<double>(i);
    for (size_t k = 0; k < n; ++k) {
      const Param& p = m.params[k];
      int32_t raw;
      if (p.constant) {
        raw = static_cast<int32_t>(p.constant_raw);
      } else {
        double v = p.base + p.amp * std::sin(omega[k] * t + p.phase) + p.drift * t * 1e-5 +
                   p.noise * rng.Noise();
        raw = ClampRaw(v * scale[k]);
      }
      Put32(r + 24 + 4 * k, raw);
    }
  }
  out.Close();
}

// The settings history: records of 20 + 4M bytes; every record changes one setting and
// carries the values of all settings after the change.
inline int64_t SetRecordCount(const Options& o) {
  // An explicit 0 is kept and gives an empty history. The default for 1000 records is 10; for 50
  // it is 1, as the integer quotient 0 is raised to 1.
  return o.setrecords >= 0 ? o.setrecords : std::max<int64_t>(1, o.records / 100);
}

inline void WriteSethist(const Model& m, const Options& o, const std::string& path) {
  const size_t count = m.settings.size();
  const size_t record_size = 20 + 4 * count;
  Rng rng(o.seed ^ 0x5E7u);
  // A running copy: each change is made on top of the ones before it, so old_value in a record is
  // the last new_value of that setting.
  std::vector<int64_t> state = m.initial_settings;
  // Not empty, as the modulo below needs: five settings are required, and Mode and FreqSet among
  // them are not fixed.
  std::vector<size_t> changeable;
  for (size_t k = 0; k < count; ++k) {
    if (!m.settings[k].fixed) changeable.push_back(k);
  }
  ChunkWriter out(path, record_size);
  const int64_t records = SetRecordCount(o);
  for (int64_t i = 0; i < records; ++i) {
    size_t k = changeable[static_cast<size_t>(rng.Next() % changeable.size())];
    const Setting& s = m.settings[k];
    int64_t old_value = state[k];
    int64_t new_value = rng.Range(s.range_min, s.range_max);
    // Makes sure that a change is one. Mode runs from 0 to 2: if 1 is drawn over 1 it becomes 2,
    // and 2 over 2 wraps to 0. A range of a single value is left alone.
    if (new_value == old_value && s.range_max > s.range_min) {
      new_value = old_value == s.range_max ? s.range_min : old_value + 1;
    }
    // Must precede the snapshot loop below; after it, the record would still carry the old value.
    state[k] = new_value;
    unsigned char* r = out.NextRecord();
    Put32(r, static_cast<int32_t>(i + 1));
    Put16(r + 4, static_cast<int16_t>(rng.Range(1, 2)));   // operator type: panel or telemetry
    Put16(r + 6, static_cast<int16_t>(rng.Range(1, 3)));   // access value
    Put32(r + 8, static_cast<int32_t>(s.id));              // Set_num: always within 0..2000
    Put32(r + 12, static_cast<int32_t>(old_value));
    Put32(r + 16, static_cast<int32_t>(new_value));
    for (size_t j = 0; j < count; ++j) Put32(r + 20 + 4 * j, static_cast<int32_t>(state[j]));
  }
  out.Close();
}

// ---------------------------------------------------------------------------------------------
// The dictionary export XML.

class XmlOut {
 public:
  // path_ is declared before w_ and so is ready for Check and its message. Strings are handed over
  // as UTF-8, which libxml2 expects, and it converts them to the named encoding on output.
  XmlOut(const std::string& path, const std::string& encoding)
      : path_(path), w_(NewWriter(path)) {
    if (!w_) throw Error("histgen: cannot create " + path);
    xmlTextWriterSetIndent(w_.get(), 1);
    xmlTextWriterSetIndentString(w_.get(), BAD_CAST "  ");
    Check(xmlTextWriterStartDocument(w_.get(), "1.0", encoding.c_str(), nullptr));
  }

  // libxml2 knows windows-1251 only once the program's own converter is registered (a
  // build without iconv has none of its own).
  static xmlTextWriterPtr NewWriter(const std::string& path) {
    RegisterXmlEncodings();
    return xmlNewTextWriterFilename(path.c_str(), 0);
  }

  void Start(const char* name) { Check(xmlTextWriterStartElement(w_.get(), BAD_CAST name)); }
  void End() { Check(xmlTextWriterEndElement(w_.get())); }
  // Works just after Start, before any child element, while the tag is still open. libxml2 escapes
  // the characters that XML reserves.
  void Attr(const char* name, const std::string& value) {
    Check(xmlTextWriterWriteAttribute(w_.get(), BAD_CAST name, BAD_CAST value.c_str()));
  }
  // One <item .../> with the given attributes.
  template <typename... Pairs>
  void Item(const Pairs&... pairs) {
    Start("item");
    (Attr(pairs.first, pairs.second), ...);
    End();
  }
  // Ends the document and closes the file (a failure to write the rest is reported).
  void Finish() {
    // Closes any elements still open and flushes; failure has to be caught here, because freeing
    // the writer afterwards reports none.
    Check(xmlTextWriterEndDocument(w_.get()));
    w_.reset();
  }

 private:
  struct Free {
    void operator()(xmlTextWriter* w) const { xmlFreeTextWriter(w); }
  };
  void Check(int rc) {
    if (rc < 0) throw Error("histgen: cannot write " + path_);
  }
  std::string path_;
  std::unique_ptr<xmlTextWriter, Free> w_;
};

// Turns a number into text and copies a string, so the pair owns its value. The name stays a bare
// pointer; the callers pass literals.
template <typename V>
std::pair<const char*, std::string> A(const char* name, const V& value) {
  if constexpr (std::is_arithmetic_v<V>) {
    return {name, std::to_string(value)};
  } else {
    return {name, std::string(value)};
  }
}

// Each table is an element with one item per row, and IDs restart from 1 in each table. Rows point
// at each other by these IDs, so the order of the literal tables below carries meaning.
inline void WriteDictionaryXml(const Model& m, const Options& o, const std::string& path) {
  XmlOut x(path, o.encoding);
  x.Start("ksu_export");
  x.Attr("controller", "КСУ");
  x.Attr("created", o.start);

  x.Start("settings_dictionary");
  for (const Setting& s : m.settings) {
    x.Item(A("ID", s.id), A("Name", s.name), A("Title", s.title), A("Units", s.units),
           A("Range_min", s.range_min), A("Range_max", s.range_max), A("Def", s.def),
           A("Degree", s.degree), A("Transcript", s.transcript));
  }
  x.End();

  // The position plus 1 is the ID stored in Setting::transcript: Mode has 1, Rotation 2,
  // RestartEnable 3. The list column of kTranscripts uses the same numbers.
  static const char* kTranscriptLists[] = {"Режим работы", "Направление вращения", "Да/Нет"};
  x.Start("transcript_list");
  for (int i = 0; i < 3; ++i) x.Item(A("ID", i + 1), A("Title", kTranscriptLists[i]));
  x.End();

  struct T { int list; int value; const char* title; };
  static const T kTranscripts[] = {{1, 0, "Ручной"}, {1, 1, "Автоматический"},
                                   {1, 2, "По программе"}, {2, 0, "Прямое"},
                                   {2, 1, "Обратное"}, {3, 0, "Нет"}, {3, 1, "Да"}};
  x.Start("transcript");
  int tid = 1;
  for (const T& t : kTranscripts) {
    x.Item(A("ID", tid++), A("id_transcript_list", t.list), A("Value", t.value), A("Title", t.title));
  }
  x.End();

  // WriteParhist stores the position plus 1 as the event code and treats 2 and 3 specially, so new
  // events belong at the end, and its upper limit of 12 must grow with them if they are to be
  // drawn.
  static const char* kEvents[][2] = {
      {"EvStart", "Пуск"}, {"EvStop", "Останов оператором"}, {"EvTrip", "Срабатывание защиты"},
      {"EvRestart", "Автоматический повторный пуск"}, {"EvPowerOff", "Пропадание питания"},
      {"EvPowerOn", "Восстановление питания"}, {"EvSetChange", "Изменение уставки"},
      {"EvDoorOpen", "Открыта дверь станции"}, {"EvTelemetry", "Команда телемеханики"},
      {"EvTimeSet", "Коррекция времени"}, {"EvSensorFail", "Отказ датчика ТМС"},
      {"EvSensorOk", "Восстановление связи с ТМС"}};
  x.Start("events_dictionary");
  for (int i = 0; i < static_cast<int>(std::size(kEvents)); ++i) {
    x.Item(A("ID", i + 1), A("Name", kEvents[i][0]), A("Title", kEvents[i][1]));
  }
  x.End();

  static const char* kDefenses[][2] = {
      {"DfOverload", "Перегруз"}, {"DfUnderload", "Недогруз"}, {"DfImbalanceI", "Дисбаланс токов"},
      {"DfImbalanceU", "Дисбаланс напряжений"}, {"DfUmax", "Превышение напряжения"},
      {"DfUmin", "Снижение напряжения"}, {"DfRizol", "Снижение сопротивления изоляции"},
      {"DfTmot", "Перегрев двигателя"}, {"DfPin", "Низкое давление на приёме"},
      {"DfTurbine", "Турбинное вращение"}};
  x.Start("defenses_dictionary");
  for (int i = 0; i < static_cast<int>(std::size(kDefenses)); ++i) {
    x.Item(A("ID", i + 1), A("Name", kDefenses[i][0]), A("Title", kDefenses[i][1]));
  }
  x.End();

  x.Start("params_dictionary");
  for (const Param& p : m.params) {
    x.Item(A("ID", p.id), A("Name", p.name), A("Title", p.title), A("Units", p.units),
           A("Degree", p.degree));
  }
  x.End();

  static const char* kStatus[] = {"Работа", "Останов", "Ожидание АПВ", "Блокировка",
                                  "Авария", "Местное управление", "Телемеханика", "Дверь открыта"};
  x.Start("status_dictionary");
  int sid = 1;
  // Two types of eight bits share the titles and give IDs 1 to 16; type 2, bit 2 gets 8 + 2 + 1 =
  // 11.
  for (int type = 1; type <= 2; ++type) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string title = std::string(type == 1 ? "КСУ: " : "ПУПЧ: ") + kStatus[bit];
      x.Item(A("ID", sid++), A("status_type", type), A("Id_bit", bit), A("Title", title));
    }
  }
  x.End();

  x.Start("constants");
  x.Item(A("ID", 1), A("constants", "consider_the_degree"), A("Val", o.degree ? 1 : 0));
  // The same 60 seconds are fixed in StartSeconds, WriteParhist, ErhistChanges and Generate, so a
  // change has to be made in all of them.
  x.Item(A("ID", 2), A("constants", "record_period_s"), A("Val", 60));
  x.End();

  x.Start("params_required");
  int rid = 1;
  for (const Param& p : m.params) {
    if (p.name == "Version" || p.name == "p_I" || p.name == "p_Uin" || p.name == "p_F") {
      x.Item(A("ID", rid++), A("Title", p.title), A("Nicname", p.name), A("id_dictionary", p.id));
    }
  }
  x.End();

  static const char* kService[][2] = {{"ID_Events", "Событие"}, {"KOD_KSU", "Состояние КСУ"},
                                      {"KOD_PUPCH", "Состояние ПУПЧ"}, {"ID_Defenses", "Защита"}};
  x.Start("params_service");
  for (int i = 0; i < 4; ++i) x.Item(A("ID", i + 1), A("Nicname", kService[i][0]), A("Title", kService[i][1]));
  x.End();

  x.Start("settings_required");
  // Zero-based positions in settings. Position 1, Mode, is left out; 4 is the highest, which the
  // minimum of 5 settings covers.
  const size_t kRequiredSettings[] = {0, 2, 3, 4};   // well, cluster, field, frequency
  int qid = 1;
  for (size_t k : kRequiredSettings) {
    const Setting& s = m.settings[k];
    x.Item(A("ID", qid++), A("Title", s.title), A("Nicname", s.name), A("id_dictionary", s.id));
  }
  x.End();

  static const char* kSetService[][2] = {{"Operator_Type", "Тип оператора"},
                                         {"Access_Value", "Уровень доступа"},
                                         {"Set_num", "Номер уставки"}};
  x.Start("settings_service");
  for (int i = 0; i < 3; ++i) x.Item(A("ID", i + 1), A("Nicname", kSetService[i][0]), A("Title", kSetService[i][1]));
  x.End();

  x.Start("bookmarks_list");
  x.Item(A("ID", 1), A("Name", "bmMotor"), A("Title", "Двигатель"));
  x.Item(A("ID", 2), A("Name", "bmWell"), A("Title", "Скважина"));
  x.End();

  x.Start("bookmarks");
  int bid = 1;
  // Takes up to six parameters after Version: the first three go to group 1, the next to group 2.
  // With 2 parameters p_I alone is listed.
  for (size_t k = 1; k < m.params.size() && k <= 6; ++k) {
    x.Item(A("ID", bid++), A("id_bm_group", k <= 3 ? 1 : 2), A("dic", 1), A("id_dictionary", m.params[k].id));
  }
  x.Item(A("ID", bid++), A("id_bm_group", 2), A("dic", 0), A("id_dictionary", m.settings[0].id));
  x.End();

  x.Start("grid_settings");
  for (size_t k = 0; k < m.settings.size() && k < 8; ++k) {
    x.Item(A("ID", static_cast<int>(k) + 1), A("id_dictionary", m.settings[k].id));
  }
  x.End();

  x.Start("grid_params");
  for (size_t k = 0; k < m.params.size() && k < 12; ++k) {
    x.Item(A("ID", static_cast<int>(k) + 1), A("id_dictionary", m.params[k].id));
  }
  x.End();

  x.Start("chart_list");
  x.Item(A("ID", 1), A("Name", "chCurrents"), A("Title", "Токи"));
  x.Item(A("ID", 2), A("Name", "chTemperatures"), A("Title", "Температуры"));
  x.End();

  x.Start("chart");
  int cid = 1;
  for (size_t k = 1; k < m.params.size() && k <= 4; ++k) {
    x.Item(A("ID", cid++), A("id_chart_list", 1), A("dic", 1), A("id_dictionary", m.params[k].id));
  }
  // Positions 10 and 11 are p_Tin and p_Tmot; with 10 parameters or fewer the second chart has a
  // title and no curves.
  for (size_t k = 10; k < m.params.size() && k <= 11; ++k) {
    x.Item(A("ID", cid++), A("id_chart_list", 2), A("dic", 1), A("id_dictionary", m.params[k].id));
  }
  x.End();

  x.Start("ormelia");
  int oid = 1;
  // The rows keep the order of the model, so iPump gets ID 6, right after the five settings.
  for (const OrmeliaRow& r : m.ormelia) {
    x.Item(A("ID", oid++), A("Name", r.name), A("dic", r.dic), A("id_dictionary", r.id_dictionary));
  }
  x.End();

  x.End();   // ksu_export
  x.Finish();
}

// ---------------------------------------------------------------------------------------------
// Archives, written with libarchive, streaming every entry from disk.

struct ArchiveEntry {
  std::string name;   // name inside the archive
  std::string path;   // file on disk
};

inline void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries,
                         ArchiveFormat format, int level, int64_t mtime) {
  struct Closer {
    void operator()(archive* a) const { archive_write_free(a); }
  };
  std::unique_ptr<archive, Closer> a(archive_write_new());
  // Lets ARCHIVE_OK and warnings pass and throws on ARCHIVE_FAILED and ARCHIVE_FATAL, which are
  // lower numbers. The error text belongs to the archive, so it is copied into the exception
  // before the archive is freed.
  auto check = [&](int rc) {
    if (rc < ARCHIVE_WARN) {
      const char* msg = archive_error_string(a.get());
      throw Error("histgen: cannot write " + path + ": " + (msg != nullptr ? msg : "archive error"));
    }
  };
  const char* module = format == ArchiveFormat::k7z ? "7zip" : "zip";
  // libarchive takes its settings in this order: the format, then the options of that format, then
  // the call that opens the output.
  check(format == ArchiveFormat::k7z ? archive_write_set_format_7zip(a.get())
                                     : archive_write_set_format_zip(a.get()));
  if (format == ArchiveFormat::kZip) {
    check(archive_write_set_format_option(a.get(), module, "compression", "deflate"));
  }
  // After this a negative level remains for zip alone, where no option is set and the library
  // decides.
  if (level < 0 && format == ArchiveFormat::k7z) level = 0;
  if (level >= 0) {
    check(archive_write_set_format_option(a.get(), module, "compression-level",
                                          std::to_string(level).c_str()));
  }
  check(CreateArchiveFile(a.get(), path));
  std::vector<char> buffer(1 << 20);
  for (const ArchiveEntry& e : entries) {
    struct EntryFree {
      void operator()(archive_entry* x) const { archive_entry_free(x); }
    };
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    // The size goes into the header ahead of the data, so the file must be complete and closed by
    // now. The writers above see to that by closing their output before they return.
    const auto size = Env::Default().FileLength(e.path);
    SetEntryPath(entry.get(), e.name);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // Taken from the history and not from the clock, so that the same options lead to the same
    // entry times.
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(mtime), 0);
    check(archive_write_header(a.get(), entry.get()));
    File in(Env::Default().OpenFileForRead(e.path).release());
    if (!in) throw Error("histgen: cannot read " + e.path);
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
      if (archive_write_data(a.get(), buffer.data(), got) < 0) check(ARCHIVE_FATAL);
    }
    if (std::ferror(in.get())) throw Error("histgen: cannot read " + e.path);
    check(archive_write_finish_entry(a.get()));
  }
  // Closing writes the archive's final index and can fail. The deleter would close it too, but its
  // result is dropped, so the call is made and tested here.
  check(archive_write_close(a.get()));
}

// The error history: records of 14 bytes, each one parameter change: record number (4),
// time stamp (4), ParNum, the parameter's ID (2), NewPar, its new raw value (4). The changes
// are spread evenly over the parameter history, at times strictly after its first record and
// strictly ascending; they go round the parameters from ID 2 (never "Version").
struct ErhistChange {
  int32_t number = 0;
  int64_t time = 0;              // seconds since 1970-01-01
  int id = 0;                    // params_dictionary ID
  int32_t raw = 0;               // raw value (divided by 10^Degree when the degree constant is on)
};

inline std::vector<ErhistChange> ErhistChanges(const Model& m, const Options& o) {
  std::vector<ErhistChange> changes;
  if (o.erhist <= 0) return changes;
  if (m.params.size() < 2) throw Error("histgen: the error history needs two parameters");
  // The seconds strictly between the first and last record: 59939 for 1000 records. With 0 or 1
  // records it is -1, so any request for an error history is refused.
  const int64_t span = 60 * std::max<int64_t>(0, o.records - 1) - 1;
  if (o.erhist > span) throw Error("histgen: more error history records than seconds of history");
  const int64_t start = StartSeconds(o);
  Rng rng(o.seed ^ 0xE4u);
  changes.reserve(static_cast<size_t>(o.erhist));
  for (int64_t k = 0; k < o.erhist; ++k) {
    // Steps from index 1 and wraps: with 40 parameters k = 38 is ID 40 and k = 39 is ID 2 again.
    const Param& p = m.params[1 + static_cast<size_t>(k) % (m.params.size() - 1)];
    // Lies within two amplitudes of the base, wider than the sine itself: p_I gets 20 to 30,
    // stored as 200 to 300.
    const double v = p.base + p.amp * 4 * (rng.Uniform() - 0.5);
    // Three changes over 1000 records fall at start + 1, + 19980 and + 39960. As erhist does not
    // exceed span, k * span / erhist grows by at least 1 each time and stays below span. The
    // product fits 64 bits, because StartSeconds keeps span within 32.
    changes.push_back({static_cast<int32_t>(k + 1), start + 1 + (k * span) / o.erhist, p.id,
                       ClampRaw(v * static_cast<double>(Pow10(p.degree)))});
  }
  return changes;
}

// The offsets 0, 4, 8 and 10 leave no padding. The ID has two bytes, enough up to 32767.
inline void WriteErhist(const Model& m, const Options& o, const std::string& path) {
  ChunkWriter out(path, 14);
  for (const ErhistChange& c : ErhistChanges(m, o)) {
    unsigned char* r = out.NextRecord();
    Put32(r, c.number);
    Put32(r + 4, static_cast<int32_t>(c.time));
    Put16(r + 8, static_cast<int16_t>(c.id));
    Put32(r + 10, c.raw);
  }
  out.Close();
}

// ---------------------------------------------------------------------------------------------
// One complete history: folder/B.xml, B.parhist, B.sethist (and B.erhist when asked for) and
// B.htr (outer archive holding the inner archive B, which holds those files). The inner archive is removed afterwards
// unless keep_inner is set.

inline Output Generate(const Options& o, const std::string& folder, const std::string& base,
                       bool keep_inner = false) {
  // The base names the files and also the entries inside the archives, so it may not hold a path.
  if (base.empty() || !IsBareName(base)) throw Error("histgen: the base name must be a bare name");
  if (o.encoding != "UTF-8" && o.encoding != "windows-1251") {
    throw Error("histgen: encoding must be UTF-8 or windows-1251");
  }
  // Record numbers are stored in 32 bits. This test and the ones in BuildModel run before the
  // first file is written.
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
  // One minute after the last record: start + 60000 for 1000 records.
  const int64_t mtime = StartSeconds(o) + 60 * o.records;
  // The inner archive has no extension; its name is the base alone, on disk and as the one entry
  // of the outer archive.
  const std::string inner = JoinPath(folder, base);
  // The outer archive reads the finished inner one from disk, so the order is fixed and the inner
  // file can be removed only afterwards.
  WriteArchive(inner, entries, o.format, o.level, mtime);
  WriteArchive(out.htr, {{base, inner}}, o.format, o.level, mtime);
  if (!keep_inner) Env::Default().RemoveFile(inner);
  out.files_seconds = std::chrono::duration<double>(t1 - t0).count();
  out.archives_seconds = std::chrono::duration<double>(Clock::now() - t1).count();
  return out;
}

}  // namespace histconv::histgen
