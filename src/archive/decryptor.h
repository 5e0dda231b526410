// Decryptor: builds the history database of an unpacked history archive beside its
// dictionary export XML: the dictionaries, then the parameter and settings histories.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "convert/history_damage.h"
#include "decode/params_stream.h"
#include "decode/record_reader.h"

#include "trace/tracelog.h"

namespace histconv {

class Decryptor {
 public:
  explicit Decryptor(const Velkor::Tracelog& tracelog) : trace_(tracelog) {}

  // Builds the database at `database` (empty: xml_file with extension .his) from xml_file
  // and the .parhist and .sethist files of the same name. 0 when the database was built, -1
  // when it was not.
  // With stream, a parameter history that can be read straight from its file is left there
  // (LogConvertor::StreamParhist): the database gets an empty params table and G_stream says
  // how to read the rows.
  int32_t Decrypt(const std::string& xml_file, const std::string& database = {},
                  bool stream = false);

  // Decrypt in two parts, the first run ahead while the parameter history is still being
  // unpacked. BuildAhead builds the dictionaries and the parameter history of `length`
  // bytes from source into `database`, a file of its own; it returns false, having done
  // nothing that counts, when it fails where Decrypt would fail (Decrypt is then to be run
  // instead). Once that database is at the place Decrypt builds in (`database`, empty as
  // for Decrypt), FinishAhead (on another Decryptor, given the damage that BuildAhead noted)
  // does the rest and answers as Decrypt answers.
  bool BuildAhead(const std::string& xml_file, const std::string& database,
                  const std::string& parhist, uint64_t length, const ByteSource& source);
  int32_t FinishAhead(const std::string& xml_file, const std::string& database,
                      std::vector<HistoryDamage> ahead);

  // After Decrypt: why it returned -1, when it can tell; and the binary histories that were
  // missing, rejected or only partly decoded (the database is built all the same).
  std::string G_failure;
  std::vector<HistoryDamage> G_damage;
  // After Decrypt with stream: the parameter history left in its file, when it was.
  std::optional<ParamsStream> G_stream;

 private:
  // Keeps and traces a failure of the building; the result the building then returns.
  int32_t Failed(const std::exception& e);

  const Velkor::Tracelog& trace_;
};

}  // namespace histconv
