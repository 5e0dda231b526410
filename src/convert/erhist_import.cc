// The import of the error history: decode the ".erhist" file into erhistset, merge it with
// params into full rows in erhist, then remove the merge's starting row.
#include <exception>

#include "convert/log_convertor.h"
#include "decode/erhist_master.h"
#include "decode/history_hd.h"

namespace histconv {

int32_t LogConvertor::ImportErhist(const std::string& fileErhist, sql::Connection& connection) {
  if (!trace_.env().FileExists(fileErhist)) {
    // Both tables are to exist afterwards; one that exists already stays as it is.
    try {
      sql_.CreateTableErhistSet(connection);
    } catch (const std::exception&) {
    }
    try {
      sql_.CreateTableErhist(connection);
    } catch (const std::exception&) {
    }
    return -1;
  }
  sql_.DeleteTableIfExists(connection, "erhistset");
  sql_.CreateTableErhistSet(connection);

  HistoryHD decoder(trace_);
  const Texts fields = HistoryHD::Erhistset_ary();
  decoder.Setup(4, 4);
  sql_.DeleteTableIfExists(connection, "erhist");
  if (decoder.MakeErhistset(fileErhist, connection, "erhistset", fields) != 0) return -1;

  ErhistMaster merge(trace_);
  if (merge.FillErhist(connection) == -1) return -1;
  merge._deleteFirstRow(connection);
  return 0;
}

}  // namespace histconv
