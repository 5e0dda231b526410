#include "batch/row.h"

#include <array>
#include <utility>

#include "common/exit_codes.h"

namespace histconv::batch {

namespace {

struct OutcomeTexts {
  Outcome outcome;
  std::string_view name;
  std::string_view text;
};

constexpr std::array kOutcomes = {
    OutcomeTexts{Outcome::kDone, "done", "готово"},
    OutcomeTexts{Outcome::kDamaged, "damaged", "история повреждена"},
    OutcomeTexts{Outcome::kFailed, "failed", "сбой"},
    OutcomeTexts{Outcome::kTimeout, "timeout", "превышено время"},
    OutcomeTexts{Outcome::kSkipped, "skipped", "пропущен, уже преобразован"},
    OutcomeTexts{Outcome::kNotConverted, "not-converted", "не преобразован"},
};

const OutcomeTexts& TextsOf(Outcome outcome) {
  for (const OutcomeTexts& t : kOutcomes) {
    if (t.outcome == outcome) return t;
  }
  return kOutcomes[2];
}

}  // namespace

std::string_view OutcomeName(Outcome outcome) { return TextsOf(outcome).name; }

std::optional<Outcome> OutcomeFromName(std::string_view name) {
  for (const OutcomeTexts& t : kOutcomes) {
    if (t.name == name) return t.outcome;
  }
  return std::nullopt;
}

std::string_view OutcomeText(Outcome outcome) { return TextsOf(outcome).text; }

bool Converted(const Row& row) {
  switch (row.outcome) {
    case Outcome::kDone:
    case Outcome::kDamaged:
      return true;
    case Outcome::kSkipped:
      return row.exitCode == kDone || row.exitCode == kPartlyRead;
    default:
      return false;
  }
}

int BatchExitCode(const std::vector<Row>& rows) {
  bool damaged = false;
  for (const Row& row : rows) {
    if (!Converted(row)) return kBatchFailed;
    if (row.damaged || row.exitCode == kPartlyRead) damaged = true;
  }
  return damaged ? kBatchDamaged : kBatchDone;
}

int32_t HistconvCode(int32_t passed) {
  if (ExitCodeMeaning(passed)) return passed;
  if (passed >= 128 && passed <= 255 && ExitCodeMeaning(passed - 256)) return passed - 256;
  return passed;
}

std::optional<std::string> ExitCodeMeaning(int32_t code) {
  for (const ExitCode& c : kExitCodes) {
    if (c.value == code) return std::string(c.russian);
  }
  return std::nullopt;
}

}  // namespace histconv::batch
