/*
 * Turns a chain of wrapped errors into text: Describe joins the details into one line from the
 * outermost inward, while LogError recurses to the innermost error and logs on the way back out.
 */
#include "foundation/Error.h"

#include "foundation/Log.h"

std::u16string TError::Describe() const {
  std::u16string text = mDetail;
  for (const TError* inner = Inner(); inner; inner = inner->Inner()) {
    if (inner->Detail().empty()) continue;
    // An outer error without a detail must not leave a leading separator.
    if (!text.empty()) text += u": ";
    text += inner->Detail();
  }
  return text;
}

namespace {
void LogInnermostFirst(const TError& error, int level) {
  if (const TError* inner = error.Inner()) LogInnermostFirst(*inner, level);
  // %s keeps a detail's own percent signs from being read as conversions.
  if (!error.Detail().empty()) LogMessage(level, u"%s", error.Detail().c_str());
}
}  // namespace

void LogError(const TError& error, int level) {
  if (gLogLevel.load(std::memory_order_relaxed) < level) return;
  LogInnermostFirst(error, level);
}
