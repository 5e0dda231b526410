#include "batch/main.h"

#include <memory>

#include "batch/merge.h"
#include "batch/options.h"
#include "batch/usage.h"
#include "common/error.h"
#include "common/exit_codes.h"
#include "text/path_text.h"

namespace histconv::batch {

namespace {

void WriteLines(Env& env, const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    env.WriteLine(text.substr(start, end - start));
    start = end + 1;
  }
}

BatchEnd NotRun(Env& env, const std::string& why) {
  env.WriteErrorLine("histbatch: " + why);
  return BatchEnd{kBatchNotRun, false};
}

}  // namespace

std::string HistconvBeside(Env& env) {
  const std::string self = env.ExecutablePath();
  return JoinPath(FolderPart(self), "histconv" + ExtensionOf(FileNamePart(self)));
}

BatchEnd BatchMain(Env& env, const std::vector<std::string>& args, const std::string& histconv,
                   const InterruptHookup& hookup) {
  try {
    const Options options = ParseOptions(args);
    if (options.help || args.empty()) {
      WriteLines(env, HelpText(DefaultJobs(env.ProcessorCount())));
      return BatchEnd{kBatchDone, false};
    }
    if (options.merge) return BatchEnd{MergeSummaries(env, options.sources, options.out), false};
    if (!env.FileExists(histconv)) {
      return NotRun(env, "не найден histconv: " + histconv +
                             "; histbatch запускает histconv, который должен лежать в той же папке");
    }
    auto batch = std::make_shared<Batch>(env, options, histconv);
    hookup([batch] { batch->Interrupt(); });
    return batch->Run();
  } catch (const std::exception& e) {
    return NotRun(env, e.what());
  }
}

}  // namespace histconv::batch
