// An environment for work done ahead on a second thread: what it would show the user
// (console, error output, message boxes, key waits, trace) is recorded instead, to be shown
// later on the real environment, in the same order, or dropped; everything else is passed to
// the real environment, whose file and process operations may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/forwarding_env.h"

namespace histconv {

class RecordingEnv : public ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;

  void WriteLine(std::string_view text) override { Add(kLine, text); }
  void Write(std::string_view text) override {
    // Runs of texts alone (the progress marks) are kept as one.
    if (!shown_.empty() && shown_.back().kind == kText) {
      shown_.back().text += text;
    } else {
      Add(kText, text);
    }
  }
  void WaitKey() override { Add(kKey, {}); }
  void ShowNotice(std::string_view text) override { Add(kBox, text); }
  void WriteErrorLine(std::string_view text) override { Add(kErrorLine, text); }
  void Trace(std::string_view text, bool error) override {
    Add(error ? kErrorTrace : kTrace, text);
  }

  // Shows what was recorded on the real environment, in its order, and forgets it.
  void Replay() {
    for (const Shown& s : shown_) {
      switch (s.kind) {
        case kLine: real_.WriteLine(s.text); break;
        case kText: real_.Write(s.text); break;
        case kKey: real_.WaitKey(); break;
        case kBox: real_.ShowNotice(s.text); break;
        case kErrorLine: real_.WriteErrorLine(s.text); break;
        case kTrace: real_.Trace(s.text, false); break;
        case kErrorTrace: real_.Trace(s.text, true); break;
      }
    }
    shown_.clear();
  }

 private:
  enum Kind { kLine, kText, kKey, kBox, kErrorLine, kTrace, kErrorTrace };
  struct Shown {
    Kind kind;
    std::string text;
  };
  void Add(Kind kind, std::string_view text) { shown_.push_back({kind, std::string(text)}); }

  std::vector<Shown> shown_;
};

}  // namespace histconv
