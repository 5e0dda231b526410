/*
 * Builds trace lines and passes them to the Env, with false as Trace's second argument for
 * messages and true for errors, which all go through Error.
 */
#include "trace/tracelog.h"

#include <string>

namespace Velkor {

namespace {

// Frame("A", "B", "x") gives "A::B >> x"; empty parts still leave their separators.
std::string Frame(std::string_view a, std::string_view b, std::string_view message) {
  std::string text(a);
  text += "::";
  text += b;
  text += " >> ";
  text += message;
  return text;
}

}  // namespace

void Tracelog::trace_msg(std::string_view message) const { env_->Trace(message, false); }

void Tracelog::trace_msg(std::string_view class_name, std::string_view method,
                         std::string_view message) const {
  env_->Trace(Frame(class_name, method, message), false);
}

void Tracelog::trace_err(std::string_view file, int line, std::string_view method,
                         std::string_view message) const {
  std::string head = "файл";
  head += file;
  head += "::Строка ";
  head += std::to_string(line);
  Error(Frame(head, method, message));
}

void Tracelog::trace_err(std::string_view class_name, std::string_view method,
                         std::string_view message) const {
  Error(Frame(class_name, method, message));
}

void Tracelog::trace_err(std::string_view message) const { Error(message); }

void Tracelog::Error(std::string_view text) const {
  // Traced first, so the entry is handed over before the notice holds the run.
  env_->Trace(text, true);
  env_->ShowNotice(text);
}

}  // namespace Velkor
