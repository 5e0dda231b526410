// The records of a window as a CSV file that spreadsheets of a Russian locale open as they
// are: UTF-8 with a byte-order mark, ";" between fields, a decimal comma, CR LF line ends,
// the station's time as stored in dd.MM.yyyy HH:mm:ss. One column per parameter asked for,
// titled "title, units" from the dictionaries; an empty cell where a record has no value. A
// title that begins as a formula would ("=", "+", "-", "@", a tab or CR) gets a leading "'",
// so that the spreadsheet shows it as text instead of running it; numbers stay numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "histview/model/dictionaries.h"
#include "histview/model/window.h"
#include "histview/store/time_index.h"

namespace histconv::view {

class WindowCsv {
 public:
  // Throws RequestError when a key names no parameter of the dictionaries ("p" and its ID)
  // or when there are none or more than kMaxColumns. The window must have been checked.
  WindowCsv(const std::string& dbPath, const TimeIndex& index, const Dictionaries& dictionaries,
            const std::vector<std::string>& keys, Window window);

  static constexpr size_t kMaxColumns = 256;

  // "2016.10.25_00-00-00_2016.10.26_00-00-00.csv": the window's bounds.
  std::string FileName() const;

  // Writes the file through `write`, a block of rows at a time, so that memory stays the
  // same at any size of the window; stops early when `write` returns false.
  void Write(const std::function<bool(std::string_view)>& write) const;

 private:
  const std::string& dbPath_;
  const TimeIndex& index_;
  std::vector<const Item*> items_;
  Window window_;
};

}  // namespace histconv::view
