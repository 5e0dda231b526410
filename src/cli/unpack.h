// Unpacking of history archives into the workspace, with libarchive.
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace histconv {

// The free space that unpacking leaves in the temporary folder.
inline constexpr uint64_t kUnpackReserve = uint64_t{64} << 20;

// Extracts every regular file of the archive directly into the folder under its base name,
// replacing a file of the same name (the folders inside the archive are not kept). Entries
// that are folders, links or devices are skipped, and so are entries whose base name is
// empty, ".", "..", or a name the workspace reserves; nothing is written outside the
// folder. Every archive and compression format libarchive reads is accepted; a file of no
// bytes is not an archive. Returns false when the archive cannot be opened or read (an
// empty file among them), or a file cannot be written; then *why, when given, says why.
// With an environment, unpacking stops (and fails) before the free space of the folder
// would fall below kUnpackReserve.
bool ExtractFlat(const std::string& archivePath, const std::string& folder, Env* env = nullptr,
                 std::string* why = nullptr);

// The two unpackings of a history archive: the archive itself into the workspace, then the
// inner archive that it yields, named like the source without its extension. Returns 0 on
// success, else -4 (the second step is not tried when the first fails).
int UnpackHistoryArchive(const std::string& sourcePath, const std::string& workspace,
                         Env* env = nullptr, std::string* why = nullptr);

}  // namespace histconv
