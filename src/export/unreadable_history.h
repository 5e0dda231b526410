// Why a history database cannot serve an export, told apart for the user: a file of no bytes,
// a file that is no database, a damaged database, a database without the history's tables;
// and what to do about each.
#pragma once

#include <exception>
#include <string>

#include "common/failure.h"
#include "platform/env.h"

namespace histconv {

// The failure e of reading the export context of the database at dbPath (the source itself
// on the database road). The cause is e's text, or that the file is empty.
Failure UnreadableHistory(Env& env, const std::string& dbPath, const std::exception& e);

}  // namespace histconv
