// SqlMaster: the stateless SQL helper layer and the builder of the history database schema.
//
// Operations on an open connection leave it open; operations given a database path open
// their own connection and close it before they return. Values that come from files or
// cells are always bound to placeholders, never written into statement text. Table and
// field names are the program's own identifiers (or "p" followed by an integer id).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "trace/tracelog.h"

namespace histconv {

using Row = std::vector<std::string>;
using Texts = std::vector<std::string>;

class SqlMaster {
 public:
  explicit SqlMaster(const Velkor::Tracelog& tracelog) : trace_(tracelog) {}

  // ---- statement texts ----
  // "INSERT INTO <table> VALUES <values>" with the ready row tuples, nothing appended.
  static std::string GetSqlInsert(const std::string& tablename, const std::string& values);
  // An insert without a column list with one placeholder per value.
  static std::string GetSqlInsert(const std::string& tablename, const Texts& values);
  // An insert naming the fields, one placeholder per value.
  static std::string GetSqlInsert(const std::string& tablename, const Texts& fields,
                                  const Texts& values);

  // ---- statements and queries ----
  void DoSQL(sql::Connection& connection, const std::string& sql,
             const Texts& values = {}) const;                                   // passed on
  void DoSQL(const std::string& database, const std::string& sql) const;       // passed on
  std::vector<Row> ReadTable(const std::string& database, const std::string& nameTable,
                             const Texts& fieldsName) const;                    // passed on
  Texts ReadFields(const std::string& database, const std::string& nameTable) const;
  std::optional<Texts> ReadFieldsName(sql::Connection& open_connection,
                                      const std::string& nameTable) const;  // traced 691
  Texts ReadField(sql::Connection& open_connection, const std::string& nameTable,
                  const std::string& nameField) const;                          // passed on
  Texts ReadField(sql::Connection& open_connection, const std::string& nameTable,
                  const std::string& nameField, const std::string& orderField,
                  const std::string& orderDirect) const;                        // passed on
  std::optional<Texts> ReadField(      sql::Connection& open_connection,
                                      const std::string& nameTable,
                                      const std::string& nameField, const std::string& _where,
                                      const Texts& values = {}) const;      // traced 774
  std::optional<Row> ReadOneRow(sql::Connection& open_connection, const std::string& query,
                                const Texts& values = {}) const;            // traced 808
  int32_t RowCount(sql::Connection& open_connection, const std::string& nameTable) const;
  int32_t RowCount(const std::string& database, const std::string& nameTable,
                   const std::string& nameField, const Texts& values) const;
  int DeleteTable(sql::Connection& open_connection, const std::string& table_name) const;
  int DeleteTable(const std::string& database, const std::string& table_name) const;
  int DeleteTableIfExists(sql::Connection& open_connection,
                          const std::string& table_name) const;
  int ClearDB(sql::Connection& open_connection) const;
  int ClearDB(const std::string& database) const;
  // Removes a file, retrying while it is busy: 0, or -1 after six busy attempts.
  int FileDelete(const std::string& path) const;
  int CreateDb(const std::string& database) const;

  // ---- schema ----
  int CreateDbFull(const std::string& database) const;
  int CreateTableSettings_dictionary(sql::Connection& c) const;
  int CreateTableTranscript_list(sql::Connection& c) const;
  int CreateTableTranscript(sql::Connection& c) const;
  int CreateTableEvents_dictionary(sql::Connection& c) const;
  int CreateTableDefenses_dictionary(sql::Connection& c) const;
  int CreateTableParams_dictionary(sql::Connection& c) const;
  int CreateTableStatus_dictionary(sql::Connection& c) const;
  int CreateTableStatus(sql::Connection& c) const;
  int CreateTableConstants(sql::Connection& c) const;
  int CreateTableParams_required(sql::Connection& c) const;
  int CreateTableParams_service(sql::Connection& c) const;
  int CreateTableSettings_required(sql::Connection& c) const;
  int CreateTableSettings_service(sql::Connection& c) const;
  int CreateTableGrid_settings(sql::Connection& c) const;
  int CreateTableGrid_params(sql::Connection& c) const;
  int CreateTableChart_list(sql::Connection& c) const;
  int CreateTableChart(sql::Connection& c) const;
  int CreateTableBookmarks_list(sql::Connection& c) const;
  int CreateTableBookmarks(sql::Connection& c) const;
  int CreateTableOrmelia(sql::Connection& c) const;
  int CreateTableParams(sql::Connection& open_connection) const;   // traced, -1
  int CreateTableSettings(sql::Connection& connection) const;      // passed on
  int CreateTableErhistSet(sql::Connection& open_connection) const;
  int CreateTableErhist(sql::Connection& connection) const;
  int CreateTableHistory(sql::Connection& c) const;
  int CreateTableDictionary(sql::Connection& c) const;
  int CreateTableHistoryHD(sql::Connection& c) const;
  int CreateTableData(sql::Connection& c) const;
  int CreateTableDateaction(sql::Connection& c) const;

  const Velkor::Tracelog& tracelog() const { return trace_; }

 private:
  // "head", then ", \"p<id>\" REAL" per id of the dictionary in ascending order, then ");".
  int CreateDictionaryTable(sql::Connection& connection, const char* head,
                            const std::string& dictionary) const;

  const Velkor::Tracelog& trace_;
};

}  // namespace histconv
