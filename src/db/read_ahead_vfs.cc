#include "db/read_ahead_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace histconv::sql {

namespace {

constexpr const char* kVfsName = "histconv-read-ahead";

// Bytes read at once, once the reads run forward.
constexpr size_t kRunBytes = size_t{64} << 10;

// Runs begin only after this many reads, each starting where the one before ended or a
// little beyond it (a table's pages are mostly in file order, now and then with one of the
// tree's inner pages between them): a database read here and there is read page by page.
constexpr int kForwardReadsBeforeRuns = 2;

// A read larger than this is passed on as it is.
constexpr int kLargestKeptRead = static_cast<int>(kRunBytes / 4);

sqlite3_vfs* g_base = nullptr;   // the layer wrapped
sqlite3_vfs g_vfs;               // this layer: the base with its own xOpen

struct ReadAheadFile {
  sqlite3_file pub;        // what SQLite holds; pMethods are this layer's
  sqlite3_file* real;      // the base layer's file, right after this struct
  bool mainDb;             // runs are kept for the main database file only
  bool wal;                // the database uses a write-ahead log: never keep runs
  int forwardReads;        // reads so far that ran forward
  sqlite3_int64 lastEnd;   // where the last read ended
  sqlite3_int64 size;      // the file's length while runs are kept; -1 when not known
  sqlite3_int64 runStart;  // the kept run: its offset and length (length 0: none)
  int runLength;
  unsigned char* run;      // kRunBytes, allocated on first use
};

ReadAheadFile* Self(sqlite3_file* file) { return reinterpret_cast<ReadAheadFile*>(file); }
const sqlite3_io_methods* Base(ReadAheadFile* f) { return f->real->pMethods; }

void Forget(ReadAheadFile* f) {
  f->runLength = 0;
  f->size = -1;
  f->forwardReads = 0;
}

int Close(sqlite3_file* file) {
  ReadAheadFile* f = Self(file);
  const int rc = Base(f)->xClose(f->real);
  sqlite3_free(f->run);
  f->run = nullptr;
  return rc;
}

// Fills the kept run from offset on; false when it cannot (the read is then passed on).
bool FillRun(ReadAheadFile* f, sqlite3_int64 offset) {
  if (f->run == nullptr) {
    f->run = static_cast<unsigned char*>(sqlite3_malloc(static_cast<int>(kRunBytes)));
    if (f->run == nullptr) return false;
  }
  if (f->size < 0 && Base(f)->xFileSize(f->real, &f->size) != SQLITE_OK) {
    f->size = -1;
    return false;
  }
  const sqlite3_int64 length = std::min<sqlite3_int64>(kRunBytes, f->size - offset);
  if (length <= 0) return false;
  if (Base(f)->xRead(f->real, f->run, static_cast<int>(length), offset) != SQLITE_OK) {
    Forget(f);
    return false;
  }
  f->runStart = offset;
  f->runLength = static_cast<int>(length);
  return true;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  ReadAheadFile* f = Self(file);
  if (!f->mainDb || f->wal || amount > kLargestKeptRead) {
    return Base(f)->xRead(f->real, buffer, amount, offset);
  }
  const bool forward = offset >= f->lastEnd && offset - f->lastEnd <= kLargestKeptRead;
  f->forwardReads = forward ? f->forwardReads + 1 : 0;
  f->lastEnd = offset + amount;
  const bool kept = f->runLength > 0 && offset >= f->runStart &&
                    offset + amount <= f->runStart + f->runLength;
  if (kept || (f->forwardReads > kForwardReadsBeforeRuns && FillRun(f, offset) &&
               offset + amount <= f->runStart + f->runLength)) {
    std::memcpy(buffer, f->run + (offset - f->runStart), static_cast<size_t>(amount));
    return SQLITE_OK;
  }
  return Base(f)->xRead(f->real, buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  ReadAheadFile* f = Self(file);
  Forget(f);
  return Base(f)->xWrite(f->real, buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  ReadAheadFile* f = Self(file);
  Forget(f);
  return Base(f)->xTruncate(f->real, size);
}

int Sync(sqlite3_file* file, int flags) {
  return Base(Self(file))->xSync(Self(file)->real, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Base(Self(file))->xFileSize(Self(file)->real, size);
}

int Lock(sqlite3_file* file, int level) {
  ReadAheadFile* f = Self(file);
  Forget(f);
  return Base(f)->xLock(f->real, level);
}

int Unlock(sqlite3_file* file, int level) {
  ReadAheadFile* f = Self(file);
  Forget(f);
  return Base(f)->xUnlock(f->real, level);
}

int CheckReservedLock(sqlite3_file* file, int* out) {
  return Base(Self(file))->xCheckReservedLock(Self(file)->real, out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  ReadAheadFile* f = Self(file);
  const int rc = Base(f)->xFileControl(f->real, op, arg);
  if (op == SQLITE_FCNTL_VFSNAME && rc == SQLITE_OK && arg != nullptr) {
    char** name = static_cast<char**>(arg);
    *name = sqlite3_mprintf("%s/%z", kVfsName, *name);
  }
  return rc;
}

int SectorSize(sqlite3_file* file) { return Base(Self(file))->xSectorSize(Self(file)->real); }

int DeviceCharacteristics(sqlite3_file* file) {
  return Base(Self(file))->xDeviceCharacteristics(Self(file)->real);
}

int ShmMap(sqlite3_file* file, int page, int pageSize, int extend, void volatile** out) {
  ReadAheadFile* f = Self(file);
  f->wal = true;
  Forget(f);
  return Base(f)->xShmMap(f->real, page, pageSize, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Base(Self(file))->xShmLock(Self(file)->real, offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) { Base(Self(file))->xShmBarrier(Self(file)->real); }

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return Base(Self(file))->xShmUnmap(Self(file)->real, deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return Base(Self(file))->xFetch(Self(file)->real, offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* p) {
  return Base(Self(file))->xUnfetch(Self(file)->real, offset, p);
}

// The same methods at each version of the table: a file gets the version of its base file,
// so that SQLite never calls a method that the base file lacks.
constexpr sqlite3_io_methods MethodsOfVersion(int version) {
  return {version,
          Close,
          Read,
          Write,
          Truncate,
          Sync,
          FileSize,
          Lock,
          Unlock,
          CheckReservedLock,
          FileControl,
          SectorSize,
          DeviceCharacteristics,
          ShmMap,
          ShmLock,
          ShmBarrier,
          ShmUnmap,
          Fetch,
          Unfetch};
}
constexpr sqlite3_io_methods kMethods[] = {MethodsOfVersion(1), MethodsOfVersion(2),
                                           MethodsOfVersion(3)};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  ReadAheadFile* f = Self(file);
  std::memset(f, 0, sizeof(ReadAheadFile));
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  const int rc = g_base->xOpen(g_base, name, f->real, flags, outFlags);
  if (f->real->pMethods == nullptr) return rc;   // nothing to close
  f->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  f->size = -1;
  const int version = std::clamp(f->real->pMethods->iVersion, 1, 3);
  f->pub.pMethods = &kMethods[version - 1];
  return rc;
}

}  // namespace

const char* ReadAheadVfsName() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, [] {
    g_base = sqlite3_vfs_find(nullptr);
    if (g_base == nullptr) return;
    g_vfs = *g_base;
    g_vfs.pNext = nullptr;
    g_vfs.zName = kVfsName;
    g_vfs.szOsFile = static_cast<int>(sizeof(ReadAheadFile)) + g_base->szOsFile;
    g_vfs.xOpen = Open;
    registered = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
  });
  return registered ? kVfsName : nullptr;
}

}  // namespace histconv::sql
