// The files of the summary page (web/batch/), embedded at build time by cmake/batch_page.cmake.
#pragma once

#include <vector>

#include "common/embedded_file.h"

namespace histconv::batch {

using Asset = EmbeddedFile;

// summary.html (the skeleton with its places for the style, the script and the data),
// summary.css and summary.js.
const std::vector<Asset>& Assets();

}  // namespace histconv::batch
