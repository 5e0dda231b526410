#include "archive/build_ahead.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "archive/decryptor.h"
#include "archive/workspace.h"
#include "common/error.h"
#include "convert/xml_encodings.h"
#include "text/path_text.h"
#include "trace/tracelog.h"
#include "platform/file_removal.h"

namespace histconv {

namespace {

// Blocks of unpacked bytes on their way to the work: at most this many (of up to 64 KiB).
constexpr size_t kBlocksInFlight = 32;

// Paths compared as a file system that ignores the case of ASCII letters would compare them:
// a file that may replace another counts as replacing it.
std::string Folded(std::string_view path) {
  std::string out(path);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

BuildAhead::BuildAhead(Env& env, const std::string& workspace, const std::string& database)
    : env_(env),
      workspace_(workspace),
      database_(database.empty() ? JoinPath(workspace, kAheadFileName) : database),
      inPlace_(!database.empty()),
      queue_(kBlocksInFlight),
      recorded_(env) {}

BuildAhead::~BuildAhead() {
  Stop(true);
  Discard();
}

bool BuildAhead::Begin(const std::string& target, std::optional<uint64_t> length) {
  const std::string folded = Folded(target);
  if (started_) {
    if (!spoiled_ &&
        (folded == Folded(xml_) || folded == Folded(parhist_) ||
         (!inPlace_ && folded == Folded(his_)))) {
      spoiled_ = true;
      cancelled_ = true;   // the work is of no use any more
      queue_.Cancel();
    }
    return false;
  }
  whole_.erase(folded);
  if (!length || !EndsWith(target, ".parhist")) return false;
  const std::string xml = ChangeExtension(target, ".xml");
  if (!whole_.count(Folded(xml))) return false;
  started_ = true;
  xml_ = xml;
  parhist_ = target;
  his_ = ChangeExtension(target, ".his");
  length_ = *length;
  // The XML library is made ready on this thread before two threads use it.
  RegisterXmlEncodings();
  worker_ = std::thread([this] { Work(); });
  return true;
}

void BuildAhead::Data(const char* bytes, size_t n) {
  if (!started_ || closed_ || n == 0) return;
  passed_ += n;
  queue_.Push(Block(bytes, bytes + n));
}

void BuildAhead::Done(const std::string& target) {
  if (started_ && !closed_ && target == parhist_) {
    closed_ = true;
    if (passed_ != length_) spoiled_ = true;
    queue_.Close();
  }
  if (!started_) whole_.insert(Folded(target));
}

uint64_t BuildAhead::HeldBytes() {
  // A database built outside the workspace takes none of the workspace's room that the
  // unpacking would count on (its own folder's room is its own concern).
  if (!started_ || inPlace_) return 0;
  try {
    return env_.FileLength(database_);
  } catch (const std::exception&) {
    return 0;   // not made yet
  }
}

void BuildAhead::Abandon() {
  Stop(true);
  Discard();
}

std::optional<int32_t> BuildAhead::Finish(const std::string& xmlPath, const std::string& database,
                                          std::string& failure,
                                          std::vector<HistoryDamage>& damage) {
  if (!started_ || taken_) return std::nullopt;
  if (!closed_) spoiled_ = true;   // the unpacking ended without the history's end
  // Built in place, the work's database is the one the run asks for; else it takes the place
  // beside the dictionary, which nothing unpacked may hold.
  const bool place = inPlace_ ? database == database_
                              : database == his_ && !env_.FileExists(his_) && !env_.DirExists(his_);
  const bool fits = !spoiled_ && place && xmlPath == xml_ &&
                    ChangeExtension(xmlPath, ".parhist") == parhist_ && env_.FileExists(xml_) &&
                    env_.FileExists(parhist_);
  Stop(!fits);
  if (!fits || !built_) {
    Discard();
    return std::nullopt;
  }
  if (!inPlace_) {
    try {
      env_.MoveFileReplacing(database_, his_);
    } catch (const std::exception&) {
      Discard();
      return std::nullopt;
    }
  }
  taken_ = true;
  recorded_.Replay();
  Velkor::Tracelog tracelog(env_);
  Decryptor decryptor(tracelog);
  const int32_t result = decryptor.FinishAhead(xmlPath, database, std::move(damage_));
  failure = decryptor.G_failure;
  damage = decryptor.G_damage;
  return result;
}

void BuildAhead::Work() {
  try {
    Velkor::Tracelog tracelog(recorded_);
    Decryptor decryptor(tracelog);
    const ByteSource source = [this](unsigned char* dst, size_t n) { return Read(dst, n); };
    built_ = decryptor.BuildAhead(xml_, database_, parhist_, length_, source);
    damage_ = std::move(decryptor.G_damage);
  } catch (...) {
    built_ = false;
  }
  // What the decoding left unread still has to pass for the unpacking to go on.
  while (queue_.Pop()) {
  }
}

size_t BuildAhead::Read(unsigned char* dst, size_t n) {
  while (pos_ == block_.size()) {
    std::optional<Block> next = queue_.Pop();
    if (!next) {
      if (cancelled_) throw Error("распаковка остановлена");
      return 0;
    }
    block_ = std::move(*next);
    pos_ = 0;
  }
  const size_t taken = std::min(n, block_.size() - pos_);
  std::memcpy(dst, block_.data() + pos_, taken);
  pos_ += taken;
  return taken;
}

void BuildAhead::Stop(bool cancel) {
  if (!worker_.joinable()) return;
  if (cancel) {
    cancelled_ = true;
    queue_.Cancel();
  }
  worker_.join();
}

void BuildAhead::Discard() {
  if (started_ && !taken_) RemoveFileQuietly(env_, database_);
}

}  // namespace histconv
