// Decryptor: builds the history database of an unpacked history archive beside its
// dictionary export XML: the dictionaries, then the parameter and settings histories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/history_damage.h"

#include "trace/tracelog.h"

namespace histconv {

class Decryptor {
 public:
  explicit Decryptor(const Velkor::Tracelog& tracelog) : trace_(tracelog) {}

  // Builds <xml_file with extension .his> from xml_file and the .parhist and .sethist files
  // of the same name. 0 when the database was built, -1 when it was not.
  int32_t Decrypt(const std::string& xml_file);

  // After Decrypt: why it returned -1, when it can tell; and the binary histories that were
  // missing, rejected or only partly decoded (the database is built all the same).
  std::string G_failure;
  std::vector<HistoryDamage> G_damage;

 private:
  const Velkor::Tracelog& trace_;
};

}  // namespace histconv
