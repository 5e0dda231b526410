// Fuzzes the viewer's reading back of its own scratch files: the time index of params and
// the two files of a series column (values and summary), as histview writes them on its
// opening pass over a history of 1500 records with charts (made once, at the start, as
// `make_his --rows 1500 --params 12 --exported 4 --charts` makes it). The input's first
// byte tells which of the three files its other bytes stand in for (and which window and
// chart width the requests ask for); the other two keep their genuine bytes. The files are
// then read as requests read them: the series of the column (from its files), of a column
// not kept (read by row id through the index, or written whole from it), a page of the grid,
// and the index's own searches. Whatever the bytes:
// - a read fails, if at all, as damage (Error) or as a request the history cannot answer
//   (RequestError), never by reading outside the files or memory (the sanitizers);
// - a file cut short cannot be read whole: reading all its rows fails.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "histgen/history_database.h"
#include "histview/model/dictionaries.h"
#include "histview/model/history.h"
#include "histview/model/layout.h"
#include "histview/model/pages.h"
#include "histview/model/series.h"
#include "histview/store/column_cache.h"
#include "histview/store/column_file.h"
#include "histview/store/column_loader.h"
#include "histview/store/column_reader.h"
#include "histview/store/index_file.h"
#include "histview/store/tables.h"
#include "histview/store/time_index.h"
#include "support/file_bytes.h"
#include "support/fuzz_harness.h"

using namespace histconv;
using namespace histconv::view;
namespace fs = std::filesystem;

namespace {

enum Kind : uint8_t { kIndex, kValues, kSummary, kKinds };

fuzz::QuietEnv& QuietEnv() {
  static fuzz::QuietEnv env;
  return env;
}

// What the viewer wrote for the history, and what it holds in memory beside the files.
struct Genuine {
  std::string folder = fuzz::Scratch::Get().path() + "_history/";
  std::string his = folder + "h.his";
  std::string bytes[kKinds];
  size_t rows = 0;                // of the index and of every column
  std::vector<int64_t> firsts;    // the first time of every chunk of the index
  Window whole;                   // the first and the last time
  int64_t column = 0;             // the parameter whose files these are
  int64_t other = 0;              // a parameter with a column, not kept
  Dictionaries dictionaries;
  std::vector<int64_t> gridIds;

  Genuine() {
    fuzz::MakeDir(folder);
    histgen::DatabaseOptions o;
    o.out = his;
    o.rows = 1500;
    o.params = 12;
    o.exported = 4;
    o.charts = true;
    histgen::WriteHistoryDatabase(o, QuietEnv());
    const std::string written = folder + "scratch/";
    fuzz::MakeDir(written);
    {
      HistoryOptions options;
      options.env = &QuietEnv();
      options.scratch = written;
      History history(his, "h.his", options);
      rows = static_cast<size_t>(history.RecordCount());
      // params_index_0_<n>, params_<id>_<n>.values and .summary: the index, and the columns
      // the page shows first, written on the opening pass.
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(written)) {
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        if (name.rfind("params_index_", 0) == 0) {
          bytes[kIndex] = testing::ReadFileBytes(written + name);
        } else if (bytes[kValues].empty() && name.size() > 7 &&
                   name.compare(name.size() - 7, 7, ".values") == 0) {
          const std::string stem = written + name.substr(0, name.size() - 7);
          bytes[kValues] = testing::ReadFileBytes(ColumnValuesPath(stem));
          bytes[kSummary] = testing::ReadFileBytes(ColumnSummaryPath(stem));
          column = std::stoll(name.substr(7));
        }
      }
    }
    if (bytes[kIndex].size() != rows * sizeof(IndexEntry) || column == 0) {
      fuzz::Fail("the viewer wrote no index and columns for " + his);
    }
    auto entry = [&](size_t i) {
      IndexEntry e;
      std::memcpy(&e, bytes[kIndex].data() + i * sizeof(IndexEntry), sizeof e);
      return e;
    };
    for (size_t i = 0; i < rows; i += IndexFile::kChunk) firsts.push_back(entry(i).time);
    whole = {entry(0).time, entry(rows - 1).time};
    sql::Connection db = OpenHistory(his, sql::Connection::Access::kAny);
    dictionaries = ReadDictionaries(db);
    gridIds = ReadLayout(db, dictionaries).gridIds;
    for (const auto& [id, item] : dictionaries.params) {
      if (id != column && other == 0) other = id;
    }
  }
  ~Genuine() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Genuine& TheGenuine() {
  static Genuine genuine;
  return genuine;
}

// Runs one read; damage and requests the history cannot answer are what a read may end in.
template <typename Read>
bool Fails(Read read) {
  try {
    read();
    return false;
  } catch (const Error&) {
    return true;
  } catch (const RequestError&) {
    return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Genuine& g = TheGenuine();
  const fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Clear();
  const Kind kind = static_cast<Kind>(data[0] % kKinds);
  const unsigned query = data[0] / kKinds;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string folder = scratch.path() + "/";
  const std::string indexPath = folder + "index";
  const std::string stem = folder + "column";
  auto write = [&](Kind k, const std::string& path) {
    testing::WriteFileBytes(path, k == kind ? input : std::string_view(g.bytes[k]));
  };
  write(kIndex, indexPath);
  write(kValues, ColumnValuesPath(stem));
  write(kSummary, ColumnSummaryPath(stem));
  const bool cut = input.size() < g.bytes[kind].size();

  auto file = std::make_shared<const IndexFile>(QuietEnv(), indexPath, g.rows, IndexFile::kChunk,
                                                g.firsts, g.whole.to);
  const TimeIndex index(file, true);
  auto column = std::make_shared<const ColumnFile>(QuietEnv(), stem, g.rows);
  ColumnCache cache(QuietEnv(), g.his, folder);
  cache.Keep("params", g.column, column);

  // The window: the whole history, its first hour, ten minutes in its middle, its last second.
  const Window whole = g.whole;
  const int64_t middle = whole.from + (whole.to - whole.from) / 2;
  const Window windows[] = {whole, {whole.from, whole.from + 3599}, {middle, middle + 599},
                            {whole.to, whole.to}};
  const Window window = windows[query % 4];
  const int pixels = std::array{1000, 37, 1}[query / 4 % 3];
  const std::string key = "p" + std::to_string(g.column);
  const std::string other = "p" + std::to_string(g.other);

  const std::optional<TimeIndex> noErrorHistory;
  // A column not kept is written behind the request, which does not wait for it.
  ColumnLoader loader(cache);
  const SeriesSources sources{g.dictionaries, index,  noErrorHistory,
                              cache,          64,     loader,
                              std::chrono::milliseconds(0)};
  Fails([&] { SeriesJson(sources, {key}, window, pixels); });
  Fails([&] { SeriesJson(sources, {key, other}, window, pixels); });
  Fails([&] { GridPageJson({g.his, index, g.dictionaries, g.gridIds}, window, 5, 20); });
  Fails([&] {
    auto [begin, end] = Range(index, window);
    index.LowerBound(window.to, begin, end);
    Whole(index);
  });

  if (cut && kind == kIndex && !Fails([&] { index.Times(0, g.rows); })) {
    fuzz::Fail("an index cut short was read whole");
  }
  if (cut && kind == kValues && !Fails([&] { ColumnReader(column).Values(0, g.rows); })) {
    fuzz::Fail("a column cut short was read whole");
  }
  return 0;
}
