// The page of the viewer, embedded at build time (cmake/embed_files.cmake generates the
// definition from web/ and the uPlot package).
#pragma once

#include <vector>

#include "common/embedded_file.h"

namespace histconv::view {

using Asset = EmbeddedFile;

const std::vector<Asset>& Assets();

}  // namespace histconv::view
