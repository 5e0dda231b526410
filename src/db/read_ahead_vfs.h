// An SQLite file layer for reading a database from its start to its end: it wraps the
// platform's default layer and, once the pages are asked for one after another, reads them
// in runs of 64 KiB and hands them out from memory, so that a scan of a large table makes
// one read call per run instead of one per page. The bytes read are exactly the file's.
//
// Kept bytes are dropped whenever they could be out of date: when a lock is taken or given
// up (another connection may write between two transactions), when this connection writes
// or truncates the file, and for good once the database uses a write-ahead log (whose
// checkpoints write to the file while it is open).
#pragma once

namespace histconv::sql {

// The name under which the layer is registered with SQLite (registered on the first call;
// the default layer stays the default). Null when it cannot be registered.
const char* ReadAheadVfsName();

}  // namespace histconv::sql
