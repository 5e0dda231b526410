// Building the history database while the archive is still being unpacked.
//
// The inner archive holds the dictionary export XML before the parameter history, and the
// parameter history is by far its largest file. As soon as the XML is whole and the parameter
// history of the same name begins, a second thread builds the dictionaries into a database of
// its own in the workspace (kAheadFileName), or straight at the database's given place when
// it is kept outside the workspace, and decodes the parameter history from the bytes
// the unpacking writes, handed over in blocks through a bounded queue, while the unpacking
// goes on (on the other core). Nothing of this is shown or counts until the run gets to the
// building: what the work ahead would show is recorded, and shown then, in its order. The
// work ahead is used only when it did exactly what the building does at that point: the
// dictionary the run builds from is the one it read, no later file replaced what it read or
// the database's place, and it failed nowhere but where the history itself is damaged.
// Otherwise it is dropped and the database is built as usual. A failing unpacking stops it
// and removes what it built.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/recording_env.h"
#include "archive/unpack.h"
#include "common/bounded_queue.h"
#include "convert/history_damage.h"
#include "platform/env.h"

namespace histconv {

class BuildAhead : public EntryWatcher {
 public:
  // database: where the run builds its database when not beside the dictionary (a file of
  // the run's own outside the workspace); empty when beside it.
  BuildAhead(Env& env, const std::string& workspace, const std::string& database = {});
  ~BuildAhead() override;   // stops the work and removes its database, unless it was taken
  BuildAhead(const BuildAhead&) = delete;
  BuildAhead& operator=(const BuildAhead&) = delete;

  bool Begin(const std::string& target, std::optional<uint64_t> length) override;
  void Data(const char* bytes, size_t n) override;
  void Done(const std::string& target) override;
  uint64_t HeldBytes() override;

  // The unpacking failed: stops the work and removes what it built.
  void Abandon();

  // The building of the database at `database` (beside xmlPath, or the place given at
  // construction), once the unpacking has succeeded: when the
  // work ahead did its part for it, shows what the work would have shown, finishes the
  // database and answers as Decryptor::Decrypt would (failure and damage filled in the
  // same way); nothing when the database is to be built as usual.
  std::optional<int32_t> Finish(const std::string& xmlPath, const std::string& database,
                                std::string& failure, std::vector<HistoryDamage>& damage);

  // Whether the work ahead started, and whether its database was taken.
  bool Started() const { return started_; }
  bool Taken() const { return taken_; }

 private:
  using Block = std::vector<char>;

  void Work();
  size_t Read(unsigned char* dst, size_t n);   // the work's ByteSource
  void Stop(bool cancel);                       // joins the work, cancelled first or not
  void Discard();                               // removes the database of the work

  Env& env_;
  const std::string workspace_;
  const std::string database_;   // where the work builds
  const bool inPlace_;           // database_ is the run's own place for the database
  std::set<std::string> whole_;  // files of this unpacking written whole so far
  bool started_ = false;
  bool taken_ = false;
  bool spoiled_ = false;         // a later file replaced what the work read or names
  bool closed_ = false;          // the parameter history passed whole
  std::string xml_, parhist_, his_;
  uint64_t length_ = 0;          // announced length of the parameter history
  uint64_t passed_ = 0;          // bytes of it handed over so far

  BoundedQueue<Block> queue_;
  std::atomic<bool> cancelled_{false};
  std::thread worker_;
  // The work's own, read by this side only after it has been joined.
  RecordingEnv recorded_;
  bool built_ = false;
  std::vector<HistoryDamage> damage_;
  Block block_;                  // the block being read
  size_t pos_ = 0;
};

}  // namespace histconv
