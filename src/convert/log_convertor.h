// LogConvertor: imports an unpacked history into a history database: the dictionary
// export XML (LogToDb) and the binary histories (ImportParhist, ImportSethist,
// ImportErhist).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/history_damage.h"
#include "db/sql_master.h"
#include "db/sqlite.h"
#include "decode/params_stream.h"
#include "decode/record_reader.h"
#include "trace/tracelog.h"

namespace histconv {

class LogConvertor {
 public:
  explicit LogConvertor(const Velkor::Tracelog& tracelog) : trace_(tracelog), sql_(tracelog) {}

  // ---- dictionary export XML ----
  int32_t LogToDb(const std::string& pathXML, const std::string& pathDb);
  int32_t AllDataToDb(const std::string& pathXML, sql::Connection& connection);
  int32_t DataToDb(sql::Connection& connection, const std::string& pathLog,
                   const std::string& blockName);

  // ---- binary histories ----
  int32_t ImportParhist(const std::string& fileParhist, sql::Connection& connection);
  // The same import from the `length` bytes that source gives while the file at fileParhist
  // is still being written: the history exists and is of that length.
  int32_t ImportParhist(const std::string& fileParhist, uint64_t length, const ByteSource& source,
                        sql::Connection& connection);
  // On a run that exports the parameter history once and keeps no database: when the history
  // can be read straight from its file (HistoryHD::ScanParams), makes the params table as
  // ImportParhist makes it but leaves its rows in the file, shows what storing them shows, and
  // gives the stream to read them by. Absent, having shown and changed nothing, when
  // ImportParhist is to import the history instead.
  std::optional<ParamsStream> StreamParhist(const std::string& fileParhist,
                                            sql::Connection& connection);
  int32_t ImportSethist(const std::string& fileSethist, sql::Connection& connection);
  int32_t ImportErhist(const std::string& fileErhist, sql::Connection& connection);

  int32_t SetDatabasePath(const std::string& path) { database_path_ = path; return 0; }
  const std::string& GetDatabasePath() const { return database_path_; }

  // The binary histories that ImportParhist and ImportSethist could not read whole.
  std::vector<HistoryDamage> G_damage;
  // Why LogToDb returned -1 (empty after a success).
  std::string G_failure;

 private:
  // known_length: the length of the file, which exists, when it is known without asking.
  void NoteDamage(const std::string& file, const std::string& table, int64_t record_bytes,
                  const std::string& reason, sql::Connection& connection,
                  std::optional<uint64_t> known_length = std::nullopt);
  int32_t ImportParhist(const std::string& fileParhist, sql::Connection& connection,
                        std::optional<uint64_t> length, const ByteSource* source);

  const Velkor::Tracelog& trace_;
  SqlMaster sql_;
  std::string database_path_;
};

}  // namespace histconv
