// The dictionary export XML of a generated history: the nineteen sections the station
// exports (settings_dictionary ... ormelia), in UTF-8 or windows-1251.
#pragma once

#include <string>

#include "histgen/model.h"
#include "histgen/options.h"

namespace histconv::histgen {

void WriteDictionaryXml(const Model& m, const Options& o, const std::string& path);

}  // namespace histconv::histgen
