// LogConvertor::ImportParhist and ImportSethist: recreate the params and settings tables
// from the current dictionaries and decode the binary histories into them.
#include "convert/log_convertor.h"
#include "decode/history_hd.h"

namespace histconv {

int32_t LogConvertor::ImportParhist(const std::string& fileParhist, sql::Connection& connection) {
  if (!trace_.env().FileExists(fileParhist)) {
    sql_.CreateTableParams(connection);
    return -1;
  }
  sql_.DeleteTableIfExists(connection, "params");
  int32_t parameters = sql_.RowCount(connection, "params_dictionary");
  sql_.CreateTableParams(connection);
  HistoryHD decoder(trace_);
  Texts fields = decoder.Params_ary(connection, parameters, fileParhist);
  decoder.Setup(parameters + 6, 4);
  return decoder.MakeParams(fileParhist, connection, "params", fields);
}

int32_t LogConvertor::ImportSethist(const std::string& fileSethist, sql::Connection& connection) {
  if (!trace_.env().FileExists(fileSethist)) {
    sql_.CreateTableSettings(connection);
    return -1;
  }
  sql_.DeleteTableIfExists(connection, "settings");
  int32_t settings = sql_.RowCount(connection, "settings_dictionary");
  sql_.CreateTableSettings(connection);
  HistoryHD decoder(trace_);
  Texts fields = decoder.Settings_ary(connection, settings + 6, fileSethist);
  decoder.Setup(settings + 6, 4);
  return decoder.MakeSettings(fileSethist, connection, "settings", fields);
}

}  // namespace histconv
