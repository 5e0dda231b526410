// Where the user moves the temporary folder that the programs work in (Env::TempDir): the
// environment variables that the system reads for it.
#pragma once

#include <string_view>

namespace histconv {

// How an advice line names them: "переменная TMPDIR", or on Windows "переменные TMP и TEMP"
// (the system takes TMP first, then TEMP).
std::string_view TempFolderSetting();

}  // namespace histconv
