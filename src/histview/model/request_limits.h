// How much one request of the page may ask of the viewer. A screen shows no more than a few
// dozen series and a few thousand pixels across; a request beyond that is a mistake or an
// attack, and is refused rather than allowed to hold the machine.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace histconv::view {

// Series in one request.
inline constexpr int kMaxSeries = 64;
// The widest chart the page may draw, in pixels (a 4K screen), and the points a request
// may ask for: two per pixel (minimum and maximum) on a screen of twice that density.
inline constexpr int kMaxChartWidth = 4096;
inline constexpr int kMaxPoints = 4 * kMaxChartWidth;
// Markers in one request: no more than the points of a chart.
inline constexpr int kMaxMarkers = kMaxPoints;
// A request's body: the page sends none larger than a few hundred bytes.
inline constexpr size_t kMaxBodyBytes = 64u << 10;
// The time one request may work before it gives up (the export of a window, which writes
// files the user asked for, is not bounded by it).
inline constexpr std::chrono::milliseconds kRequestTime{2000};
// How long a request for whole columns that are being written for their first use (a pass
// over the whole history, histview/store/column_loader.h) waits for them before it answers with
// how far the writing has come; the page then asks again. Not counted as the request's work:
// it waits within kRequestTime and leaves most of it to the reduction.
inline constexpr std::chrono::milliseconds kLoadWait{250};

// Connections: a client that sends nothing (or nothing more on a kept-alive connection) is
// dropped after this many seconds, and this many workers serve connections, so that a few
// silent connections cannot hold every worker.
inline constexpr int kReadTimeoutSeconds = 2;
inline constexpr int kWriteTimeoutSeconds = 5;
inline constexpr int kWorkers = 32;

// RequestError, with a Russian text that names the limit, for a request beyond it.
void CheckSeriesRequest(size_t series, int64_t points);
void CheckMarkersRequest(int64_t limit);

}  // namespace histconv::view
