// The files of a batch: the history files found in the SOURCE arguments (files, folders
// searched through all their subfolders, lists of paths), each with its path below its
// argument, in one stable order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/row.h"
#include "platform/env.h"

namespace histconv::batch {

enum class SourceKind {
  kHistory,      // a .htr or a .his: converted
  kCaseVariant,  // an extension that differs from those only in letter case: listed, not converted
  kUnreadable,   // a folder that could not be read: listed with why
  kCollision,    // a file whose outputs would land where another file's do: listed with why
};

struct SourceFile {
  std::string argument;   // the SOURCE argument, as given
  size_t argumentIndex = 0;   // its place among the arguments
  std::string path;       // the file (or folder) as the system and histconv are given it
  // Below the argument, "/" separators: where the outputs go below the output folder, and
  // what the shards hash. A file given by a relative path without ".." keeps its folders;
  // one given otherwise, its name alone.
  std::string relative;
  std::string fullPath;   // absolute, for the journal
  uint64_t size = 0;
  std::optional<int64_t> mtimeNs;
  SourceKind kind = SourceKind::kHistory;
  std::string problem;    // why it is not converted (every kind but kHistory)
};

struct Sources {
  std::vector<SourceFile> files;   // by relative path (bytes of UTF-8), then argument order
  size_t duplicates = 0;           // files reached through more than one argument, taken once
};

// The row of a file as far as the file itself tells it: its paths, size and time.
Row RowOf(const SourceFile& file);

// Collects the files of the arguments. Throws Error naming the arguments that are neither
// a folder nor a .htr or .his file (nor one differing only in letter case).
Sources CollectSources(Env& env, const std::vector<std::string>& arguments);

// The paths of a list file (UTF-8, one a line, a byte-order mark and CR LF line ends
// allowed, empty lines passed over); "-" reads the standard input. Throws Error when the
// list cannot be read.
std::vector<std::string> ReadSourceList(Env& env, const std::string& list);

// The extension's kind for a file name: kHistory for ".htr" and ".his", kCaseVariant for
// those in other letter cases, absent for anything else.
std::optional<SourceKind> KindOfName(const std::string& name);

}  // namespace histconv::batch
