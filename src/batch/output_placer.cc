#include "batch/output_placer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "platform/system_error_text.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv::batch {

namespace {

// Whether two files hold the same bytes; false when either cannot be read.
bool SameBytes(Env& env, const std::string& a, const std::string& b) {
  try {
    if (env.FileLength(a) != env.FileLength(b)) return false;
  } catch (const Error&) {
    return false;
  }
  StdioFile fa, fb;
  try {
    fa = env.OpenFileForRead(a);
    fb = env.OpenFileForRead(b);
  } catch (const FileError&) {
    return false;
  }
  std::vector<char> ba(64 * 1024), bb(64 * 1024);
  for (;;) {
    const size_t na = std::fread(ba.data(), 1, ba.size(), fa.get());
    const size_t nb = std::fread(bb.data(), 1, bb.size(), fb.get());
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
    if (na < ba.size()) return std::ferror(fa.get()) == 0 && std::ferror(fb.get()) == 0;
  }
}

}  // namespace

std::string OutputPlacer::PathOf(const std::string& relative) const {
  std::string native = relative;
  std::replace(native.begin(), native.end(), '/', kPathSeparator);
  return JoinPath(folder_, native);
}

void OutputPlacer::Claim(std::vector<StagedOutput>& outputs, const std::string& source) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (StagedOutput& out : outputs) {
    const std::string path = PathOf(out.relative);
    const auto taken = claimed_.find(out.relative);
    if (taken != claimed_.end() && taken->second != source) {
      out.problem = "файл " + path + " уже получен в этой обработке из " + taken->second +
                    ": второй файл с тем же именем не записан";
    } else if (env_.DirExists(path)) {
      out.problem = "на месте файла " + path + " папка: файл не записан";
    } else if (env_.FileExists(path) && !force_ && !journal_.MadeByBatch(out.relative) &&
               // The same bytes: a batch ended after it placed the file and before it
               // recorded it; replacing them loses nothing.
               !SameBytes(env_, out.staged, path)) {
      out.problem = "файл " + path +
                    " уже есть, и его сделала не эта обработка: он не заменён (чтобы заменить, "
                    "запустите histbatch с --force)";
    } else {
      out.problem.clear();
      claimed_[out.relative] = source;
    }
  }
}

bool OutputPlacer::Move(std::vector<StagedOutput>& outputs) {
  bool all = true;
  for (StagedOutput& out : outputs) {
    if (!out.problem.empty()) {
      all = false;
      continue;
    }
    const std::string path = PathOf(out.relative);
    try {
      env_.MakeDirs(FolderPart(path));
      if (env_.FileExists(path)) {
        env_.MoveFileReplacing(out.staged, path);
      } else {
        // A child that has just ended may still hold its output for a moment on Windows
        // (its log above all): a busy file is asked again for a second.
        for (int attempt = 0;; ++attempt) {
          try {
            env_.MoveFileNoReplace(out.staged, path);
            break;
          } catch (const FileError& e) {
            if ((e.code() != EACCES && !e.Busy()) || attempt == 20) {
              throw Error("не удается переместить " + out.staged + " в " + path + ": " +
                          ErrnoText(e.code()));
            }
          }
          env_.SleepMs(50);
        }
      }
    } catch (const Error& e) {
      out.problem = e.what();
      all = false;
    }
  }
  return all;
}

}  // namespace histconv::batch
