// HistoryHD: the decoder of the controller's binary history files (parameter, settings and
// error histories) into tables of the history database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/sql_master.h"
#include "db/sqlite.h"
#include "decode/params_stream.h"
#include "decode/record_reader.h"
#include "trace/tracelog.h"

namespace histconv {

class HistoryHD {
 public:
  explicit HistoryHD(const Velkor::Tracelog& tracelog) : G_tracelog(tracelog), sql_(tracelog) {}

  // Stores the record layout: slots per record and bytes per slot. The further
  // arguments of the historical call are not used.
  void Setup(int32_t _size_block, int32_t _size_param);

  bool ValidateFileParams(const std::string& filePath) const;
  // Whether a history of `length` bytes holds whole records of the layout.
  bool ValidLength(uint64_t length) const;

  // ---- parameter history ----
  Texts Params_ary(sql::Connection& connection, int32_t lenght, const std::string& database) const;
  int32_t MakeParams(const std::string& binFilePath, sql::Connection& open_connection,
                     const std::string& tableName, const Texts& fieldsNames);
  int32_t MakeParams(const std::string& binFilePath, const std::string& pathDB,
                     const std::string& tableName, const Texts& fieldsNames);
  // The same decoding of a parameter history of `length` bytes taken from source while its
  // file at binFilePath is still being written (binFilePath names it in the messages).
  int32_t MakeParams(const std::string& binFilePath, uint64_t length, const ByteSource& source,
                     sql::Connection& open_connection, const std::string& tableName);

  // Reads the parameter history at binFilePath without storing it (Setup done as for
  // MakeParams): the stream of its records when MakeParams would store every one of them, in
  // file order, as a number it can tell without SQLite (a divisor that is a power of ten).
  // Absent whenever anything else would happen, MakeParams is then to run instead: a length
  // that is no whole number of records, a stamp beyond any date, record numbers that do not
  // rise, a dictionary that cannot be read. Shows, traces and writes nothing; ids and
  // database are left for the caller.
  std::optional<ParamsStream> ScanParams(const std::string& binFilePath,
                                         sql::Connection& open_connection);

  // ---- settings history ----
  Texts Settings_ary(sql::Connection& connection, int32_t lenght, const std::string& database) const;
  int32_t MakeSettings(const std::string& binFilePath, sql::Connection& open_connection,
                       const std::string& tableName, const Texts& fieldsNames);
  int32_t MakeSettings(const std::string& binFilePath, const std::string& pathDB,
                       const std::string& tableName, const Texts& fieldsNames);

  // ---- error history ----
  static Texts Erhistset_ary();
  int32_t MakeErhistset(const std::string& binFilePath, sql::Connection& open_connection,
                        const std::string& tableName, const Texts& fieldsNames);
  int32_t MakeErhistset(const std::string& binFilePath, const std::string& pathDB,
                        const std::string& tableName, const Texts& fieldsNames);

  // ---- shared helpers ----
  static std::string MultiInsert(const Texts& values);   // "(v1, v2, ...)"
  bool GetConsiderDegree(sql::Connection& open_connection) const;
  std::vector<double> DegreeSetter(sql::Connection& open_connection, const std::string& _table) const;
  // Divisor per dictionary id (decimal text), in the order the table returns its rows.
  std::vector<std::pair<std::string, double>> DegreeByIdSetter(sql::Connection& open_connection,
                                                               const std::string& _table) const;
  int32_t GetServiceCount(sql::Connection& open_connection, const std::string& _table) const;

  int32_t G_size_block = 0;
  int32_t G_size_param = 0;
  int32_t G_sql_count = 100;
  bool G_consider_the_degree = false;
  const Velkor::Tracelog& G_tracelog;
  // Why the last decoding stored less than the whole file (empty after a success).
  std::string G_failure;

 private:
  // source: read instead of the file, whose length is then `length`.
  int32_t DecodeParams(const std::string& binFilePath, uint64_t length, const ByteSource* source,
                       sql::Connection& open_connection, const std::string& tableName);

  SqlMaster sql_;
};

}  // namespace histconv
