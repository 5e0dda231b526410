#include "archive/decryptor.h"

#include <exception>
#include <utility>

#include "convert/log_convertor.h"
#include "db/sqlite.h"
#include "text/path_text.h"

namespace histconv {

namespace {

constexpr int kWaitRounds = 5;
constexpr int kWaitPauseMs = 1000;

// This database is a file of this run's own (in the private workspace, or beside the name
// it is kept under until it is moved there) and is built anew after any failure, so it
// needs no syncing and no journal on disk. The journal stays in memory: without one, a
// rejected INSERT would leave the rows before the rejected one behind.
sql::Connection OpenForBuilding(const std::string& database) {
  sql::Connection connection(database, sql::Connection::Mode::kReadWrite);
  connection.Exec("PRAGMA synchronous=OFF");
  connection.Exec("PRAGMA journal_mode=MEMORY");
  return connection;
}

// The database of xml_file: the given path, else beside the XML.
std::string DatabaseOf(const std::string& xml_file, const std::string& database) {
  return database.empty() ? ChangeExtension(xml_file, ".his") : database;
}

}  // namespace

int32_t Decryptor::Failed(const std::exception& e) {
  G_failure = e.what();
  trace_.trace_err("Decryptor", 52, "Decrypt()", e.what());
  return -1;
}

int32_t Decryptor::Decrypt(const std::string& xml_file, const std::string& given,
                           bool stream) {
  G_failure.clear();
  G_damage.clear();
  G_stream.reset();
  if (xml_file.empty()) return -1;
  try {
    const std::string database = DatabaseOf(xml_file, given);
    // The XML may still be on its way from the unpacker.
    Env& env = trace_.env();
    for (int round = 0; round < kWaitRounds && !env.FileExists(xml_file); ++round) {
      env.SleepMs(kWaitPauseMs);
    }

    LogConvertor convertor(trace_);
    if (convertor.LogToDb(xml_file, database) == -1) {
      G_failure = convertor.G_failure;
      return -1;
    }

    sql::Connection connection = OpenForBuilding(database);
    const std::string parhist = ChangeExtension(xml_file, ".parhist");
    std::optional<ParamsStream> streamed;
    if (stream) streamed = convertor.StreamParhist(parhist, connection);
    if (!streamed) convertor.ImportParhist(parhist, connection);
    convertor.ImportSethist(ChangeExtension(xml_file, ".sethist"), connection);
    connection.Close();
    G_damage = std::move(convertor.G_damage);
    if (streamed) {
      streamed->database = database;
      G_stream = std::move(streamed);
    }
    return 0;
  } catch (const std::exception& e) {
    return Failed(e);
  }
}

}  // namespace histconv

namespace histconv {

bool Decryptor::BuildAhead(const std::string& xml_file, const std::string& database,
                           const std::string& parhist, uint64_t length,
                           const ByteSource& source) {
  G_failure.clear();
  G_damage.clear();
  try {
    LogConvertor convertor(trace_);
    if (convertor.LogToDb(xml_file, database) == -1) return false;
    sql::Connection connection = OpenForBuilding(database);
    convertor.ImportParhist(parhist, length, source, connection);
    connection.Close();
    G_damage = std::move(convertor.G_damage);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int32_t Decryptor::FinishAhead(const std::string& xml_file, const std::string& database,
                               std::vector<HistoryDamage> ahead) {
  G_failure.clear();
  G_damage.clear();
  try {
    LogConvertor convertor(trace_);
    sql::Connection connection = OpenForBuilding(DatabaseOf(xml_file, database));
    convertor.ImportSethist(ChangeExtension(xml_file, ".sethist"), connection);
    connection.Close();
    for (HistoryDamage& d : convertor.G_damage) ahead.push_back(std::move(d));
    G_damage = std::move(ahead);
    return 0;
  } catch (const std::exception& e) {
    return Failed(e);
  }
}

}  // namespace histconv
