// The two pieces of an archive import that take the time: the unpacking of the archive into
// the workspace and the building of the history database. ArchiveImport drives them; the
// real ones are RealImportWork (archive/real_import_work.h), and the converter's tests put
// their own in place, through its stages (cli/stages.h), to fake either piece.
#pragma once

#include <string>
#include <vector>

#include "convert/history_damage.h"
#include "decode/params_stream.h"

namespace histconv {

class ImportWork {
 public:
  virtual ~ImportWork() = default;

  // Unpacks the history archive and the inner archive it holds into the workspace. The
  // database of this import is to be built at `database` (the path Decrypt is given later):
  // work that builds it while unpacking builds it there. Returns 0 on success, non-zero
  // when either unpacking fails.
  virtual int Unpack(const std::string& sourcePath, const std::string& workspace,
                     const std::string& database) = 0;

  // Builds the history database at `database` from the dictionary export XML and the
  // binary histories beside it. Returns 0, or -1 on failure.
  virtual int Decrypt(const std::string& xmlPath, const std::string& database) = 0;

  // The cause of the last failure of Unpack or Decrypt, when it can be told.
  virtual std::string FailureReason() { return {}; }
  // What the user does about it, when the failure says more than its ending does.
  virtual std::string FailureAdvice() { return {}; }

  // After a successful Decrypt: the binary histories that could not be read whole.
  virtual std::vector<HistoryDamage> DamagedHistories() { return {}; }

  // After a successful Decrypt: the parameter history left in its file for the export to
  // read, when the database was built without its rows (the file must then stay).
  virtual const ParamsStream* StreamedParams() { return nullptr; }

  // The import ends without Decrypt: whatever work still goes on in the workspace stops,
  // and what it made goes. Called before the workspace is removed, and harmless at any time.
  virtual void Abandon() {}
};

}  // namespace histconv
