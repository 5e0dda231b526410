// The help text of histbatch.
#pragma once

#include <string>

namespace histconv::batch {

// The text of --help; jobs is what --jobs takes by default here.
std::string HelpText(unsigned jobs);

}  // namespace histconv::batch
