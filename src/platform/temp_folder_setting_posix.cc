#include "platform/temp_folder_setting.h"

namespace histconv {

std::string_view TempFolderSetting() { return "переменная TMPDIR"; }

}  // namespace histconv
