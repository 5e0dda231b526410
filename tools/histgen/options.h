// What the history generator makes: the sizes of the dictionaries and histories, the seed of
// the values, the encoding of the dictionary export XML and the container of the archives.
#pragma once

#include <cstdint>
#include <string>

namespace histconv::histgen {

enum class ArchiveFormat { k7z, kZip };

struct Options {
  int64_t records = 1000;        // parameter history records
  int params = 40;               // rows of params_dictionary (at least 2: Version and p_I)
  int settings = 30;             // rows of settings_dictionary (at least 5)
  int exported = -1;             // ormelia rows with dic = 1 (1 .. params - 1); -1: min(10, params - 1)
  int64_t setrecords = -1;       // settings history records; -1: one per 100 parameter records
  uint64_t seed = 1;
  std::string start = "2016.10.25 00:00:00";   // time of the first record
  ArchiveFormat format = ArchiveFormat::k7z;
  std::string encoding = "UTF-8";              // or "windows-1251"
  bool degree = true;                          // the constants row consider_the_degree
  // Compression level 0..9; -1: the generator's default, LZMA preset 0 for 7z (the fastest,
  // and on these noisy curves also the smallest) and the library's default for zip.
  int level = -1;
  int64_t ksu_version = 150401100;             // constant value of the Version parameter
  int64_t erhist = 0;            // error history records (single parameter changes); 0: no .erhist
};

}  // namespace histconv::histgen
