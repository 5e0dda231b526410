/*
 * Turns fixed-size binary history records into rows for the export. The span, last time and last
 * value come from the stored last record alone, while ForEachRow walks the file from its start.
 * Both rely on one little-endian layout: id at byte 0, stamp at byte 4, then from byte 24 four
 * bytes per column, in the order of stream_.ids.
 */
#include "cli/parhist_feed.h"

#include <utility>

#include "common/error.h"
#include "decode/record_reader.h"
#include "text/date_text.h"

namespace histconv {

namespace {

// The DTime text of a record's stamp, as the params table stores it.
std::string TimeText(int32_t stamp) {
  std::optional<DateTime> time = FromUnixSeconds(static_cast<uint64_t>(stamp));
  if (!time) throw Error("метка времени вне допустимых пределов: " + std::to_string(stamp));
  return NormalisedText(*time);
}

}  // namespace

ParhistFeed::ParhistFeed(Env& env, ParamsStream stream) : env_(env), stream_(std::move(stream)) {}

// Counts ids, not records: first id 100 and last id 107 give 8, gaps included. A last id below the
// first gives 0.
uint64_t ParhistFeed::RowSpan() const {
  if (stream_.last.empty()) return 0;
  const int64_t span = int64_t{LoadInt32LE(stream_.last.data())} - stream_.firstId + 1;
  return span > 0 ? static_cast<uint64_t>(span) : 0;
}

std::optional<std::string> ParhistFeed::LastTime() const {
  if (stream_.last.empty()) return std::nullopt;
  return TimeText(LoadInt32LE(stream_.last.data() + 4));
}

std::optional<double> ParhistFeed::LastValue(int64_t id) const {
  if (stream_.last.empty()) return std::nullopt;
  const size_t j = Position(id);
  // Column 2, for example, starts at byte 24 + 4 * 2 = 32.
  return stream_.Value(j, LoadInt32LE(stream_.last.data() + 24 + 4 * j));
}

size_t ParhistFeed::Position(int64_t id) const {
  for (size_t j = 0; j < stream_.ids.size(); ++j) {
    if (stream_.ids[j] == id) return j;
  }
  throw Error("в истории параметров нет столбца p" + std::to_string(id));
}

void ParhistFeed::ForEachRow(const std::vector<int64_t>& ids,
                             const std::function<void(const FeedRow&)>& row) {
  std::vector<size_t> positions;
  // Resolved before reading, so an unknown id throws before the callback sees a row.
  for (int64_t id : ids) positions.push_back(Position(id));
  // One buffer serves every row, so the callback must copy values it wants to keep.
  std::vector<double> values(positions.size());
  const size_t record = stream_.RecordBytes();
  RecordReader reader(env_, stream_.path);
  std::string time;
  int32_t shown = -1;   // the stamp whose text `time` holds
  while (!reader.AtEnd()) {
    const unsigned char* p = reader.Take(record);
    const int32_t stamp = LoadInt32LE(p + 4);
    // Neighbouring records with equal stamps share one formatted text.
    if (stamp != shown) {
      time = TimeText(stamp);
      shown = stamp;
    }
    const unsigned char* first = p + 24;
    for (size_t i = 0; i < positions.size(); ++i) {
      values[i] = stream_.Value(positions[i], LoadInt32LE(first + 4 * positions[i]));
    }
    row(FeedRow{time, values.data()});
  }
}

}  // namespace histconv
