#include "histview/model/request_limits.h"

#include <string>

#include "histview/model/request_error.h"

namespace histconv::view {

void CheckSeriesRequest(size_t series, int64_t points) {
  if (series > static_cast<size_t>(kMaxSeries)) {
    throw RequestError("слишком много рядов в одном запросе: " + std::to_string(series) +
                       ", можно не больше " + std::to_string(kMaxSeries));
  }
  if (points < 1 || points > kMaxPoints) {
    throw RequestError("число точек должно быть от 1 до " + std::to_string(kMaxPoints) +
                       ", запрошено " + std::to_string(points));
  }
}

void CheckMarkersRequest(int64_t limit) {
  if (limit < 0 || limit > kMaxMarkers) {
    throw RequestError("число отметок должно быть от 0 до " + std::to_string(kMaxMarkers) +
                       ", запрошено " + std::to_string(limit));
  }
}

}  // namespace histconv::view
