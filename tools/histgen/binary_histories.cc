#include "histgen/binary_histories.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/error.h"
#include "histgen/rng.h"
#include "platform/env.h"
#include "text/date_text.h"

namespace histconv::histgen {

namespace {

void Put32(unsigned char* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

void Put16(unsigned char* p, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
}

StdioFile OpenForWrite(const std::string& path) {
  StdioFile f = Env::Default().CreateOrTruncateFile(path);
  if (!f) throw Error("histgen: cannot create " + path);
  return f;
}

// Buffers whole records and writes them in chunks of about 1 MiB.
class ChunkWriter {
 public:
  ChunkWriter(const std::string& path, size_t record_size)
      : path_(path), file_(OpenForWrite(path)), record_size_(record_size),
        per_chunk_(std::max<size_t>(1, (1u << 20) / record_size)),
        buffer_(per_chunk_ * record_size) {}
  unsigned char* NextRecord() {
    if (used_ == per_chunk_) Flush();
    return buffer_.data() + (used_++) * record_size_;
  }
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
  StdioFile file_;
  size_t record_size_, per_chunk_, used_ = 0;
  std::vector<unsigned char> buffer_;
};

}  // namespace

int64_t StartSeconds(const Options& o) {
  auto dt = ParseDateTime(o.start);
  if (!dt) throw Error("histgen: start date is not a date: " + o.start);
  int64_t s = ToUnixSeconds(*dt);
  int64_t last = s + 60 * std::max<int64_t>(0, o.records - 1);
  if (s < 0 || last > INT32_MAX) throw Error("histgen: time stamps must lie from 1970 to 2038");
  return s;
}

// The parameter history: records of 4 x (N + 6) bytes.
void WriteParhist(const Model& m, const Options& o, const std::string& path) {
  const size_t n = m.params.size();
  const size_t record_size = 4 * (n + 6);
  const int64_t start = StartSeconds(o);
  Rng rng(o.seed ^ 0x9A2u);
  std::vector<double> scale(n), omega(n);
  for (size_t k = 0; k < n; ++k) {
    scale[k] = static_cast<double>(Pow10(m.params[k].degree));
    omega[k] = 2 * std::numbers::pi / m.params[k].period;
  }
  ChunkWriter out(path, record_size);
  int32_t event = 0, defense = 0, ksu = 0x0001, pupch = 0x0010;
  for (int64_t i = 0; i < o.records; ++i) {
    unsigned char* r = out.NextRecord();
    // Service codes: mostly quiet, now and then an event; a protection trip carries a defense.
    event = 0;
    defense = 0;
    if (rng.Next() % 400 == 0) {
      event = static_cast<int32_t>(rng.Range(1, 12));
      if (event == 3) defense = static_cast<int32_t>(rng.Range(1, 10));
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

int64_t SetRecordCount(const Options& o) {
  return o.setrecords >= 0 ? o.setrecords : std::max<int64_t>(1, o.records / 100);
}

void WriteSethist(const Model& m, const Options& o, const std::string& path) {
  const size_t count = m.settings.size();
  const size_t record_size = 20 + 4 * count;
  Rng rng(o.seed ^ 0x5E7u);
  std::vector<int64_t> state = m.initial_settings;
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
    if (new_value == old_value && s.range_max > s.range_min) {
      new_value = old_value == s.range_max ? s.range_min : old_value + 1;
    }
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

std::vector<ErhistChange> ErhistChanges(const Model& m, const Options& o) {
  std::vector<ErhistChange> changes;
  if (o.erhist <= 0) return changes;
  if (m.params.size() < 2) throw Error("histgen: the error history needs two parameters");
  const int64_t span = 60 * std::max<int64_t>(0, o.records - 1) - 1;
  if (o.erhist > span) throw Error("histgen: more error history records than seconds of history");
  const int64_t start = StartSeconds(o);
  Rng rng(o.seed ^ 0xE4u);
  changes.reserve(static_cast<size_t>(o.erhist));
  for (int64_t k = 0; k < o.erhist; ++k) {
    const Param& p = m.params[1 + static_cast<size_t>(k) % (m.params.size() - 1)];
    const double v = p.base + p.amp * 4 * (rng.Uniform() - 0.5);
    changes.push_back({static_cast<int32_t>(k + 1), start + 1 + (k * span) / o.erhist, p.id,
                       ClampRaw(v * static_cast<double>(Pow10(p.degree)))});
  }
  return changes;
}

void WriteErhist(const Model& m, const Options& o, const std::string& path) {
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

}  // namespace histconv::histgen
