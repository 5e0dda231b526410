// The params rows of a run that left its parameter history in the file (decode/
// params_stream.h), fed to the export straight from the records.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decode/params_stream.h"
#include "export/params_feed.h"
#include "platform/env.h"

namespace histconv {

class ParhistFeed : public ParamsFeed {
 public:
  ParhistFeed(Env& env, ParamsStream stream);

  uint64_t RowSpan() const override;
  std::optional<std::string> LastTime() const override;
  std::optional<double> LastValue(int64_t id) const override;
  // Reads the file anew on every call. Throws Error for an id without a column and when the
  // file cannot be read whole.
  void ForEachRow(const std::vector<int64_t>& ids,
                  const std::function<void(const FeedRow&)>& row) override;

 private:
  size_t Position(int64_t id) const;   // of the id's value in a record

  Env& env_;
  ParamsStream stream_;
};

}  // namespace histconv
