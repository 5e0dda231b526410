// ErhistMaster: merges the decoded error history (erhistset: one parameter change per row)
// into full parameter rows (erhist, shaped like params). It starts from the last params row
// recorded at or before the first change and, change by change, carries the whole row
// forward, applies the change and stores the result, so that every erhist row shows all
// parameters right after one change.
//
// The starting row is stored with ID 0 on its own; the merged rows, with IDs 1, 2, 3 ...,
// are stored in one transaction. A merge that stops at a change it cannot apply or store
// rolls that transaction back and leaves the connection usable. _deleteFirstRow removes
// the starting row (ID 0) and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/sql_master.h"
#include "db/sqlite.h"
#include "trace/tracelog.h"

namespace histconv {

class ErhistMaster {
 public:
  explicit ErhistMaster(const Velkor::Tracelog& tracelog)
      : G_tracelog(tracelog), G_sqlMaster(tracelog) {}

  // Creates erhist from params_dictionary and fills it from params and erhistset:
  // 0, or -1 when there is nothing to merge from or a change cannot be applied or stored.
  // A failure to create erhist is passed on.
  int32_t FillErhist(sql::Connection& open_connection);
  // Deletes the starting row (ID 0) of erhist in a transaction of its own: 0, or -1.
  int32_t _deleteFirstRow(sql::Connection& openconnection);

  const Velkor::Tracelog& G_tracelog;
  SqlMaster G_sqlMaster;

 private:
  // DTime of the row with the greatest / smallest ID of a table, or the empty text.
  std::string _GetDateLast(sql::Connection& openconnection, const std::string& tablename);
  std::string _GetDateMinPeriod(sql::Connection& openconnection, const std::string& tablename);
  // The first erhistset ID to apply: the one after the last change recorded at or before
  // the starting row's time when it exists, otherwise 0 (all). Absent (traced) when an ID
  // cannot be read as a whole number.
  std::optional<int64_t> _GetIdByDate(sql::Connection& openconnection,
                                      const std::string& tablename,
                                      const std::string& _DateTimeMin);
  // Applies one change to the current row: ID, the changed column and DTime. False when
  // the row does not match the column list or no column carries that name.
  static bool _UpdateRow(const Texts& fields_name, Row& row, const std::string& field_name,
                         const std::string& field_value, size_t DTime_FieldID,
                         const std::string& DTime, int64_t new_id);
  // Stores the starting row as a statement of its own; a failure is traced (line 425).
  void _InsertRow(sql::Connection& openconnection, const std::string& tablename,
                  const Row& row);
  // Stores a merged row with the prepared insert of the transaction: false (traced, line
  // 443) when the database refuses it.
  bool _InsertRow(sql::Statement& command, const Row& row);
};

}  // namespace histconv
