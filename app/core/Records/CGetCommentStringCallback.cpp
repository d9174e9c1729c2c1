/*
 * Appends each piece of comment text the engine delivers to the target string, with its style.
 */
#include "app/core/Records/CGetCommentStringCallback.h"

#include <cwchar>

#include "HVServices/ResultCodes.h"
#include "app/core/Records/CLoadStyledString.h"
#include "foundation/Common/CaughtFailure.h"

HVServices::HVResult CGetCommentStringCallback::OnFormatText(
    const wchar_t* text, const TextAttributes& attributes) noexcept {
  // The method is noexcept, so an exception leaving it would end the program; it is logged and
  // returned as an error code instead.
  try {
    if (!m_target || !text || !*text) return 0;
    const int length = static_cast<int>(std::wcslen(text));
    m_target->AddStyledText(text, length, CLoadStyledString::RunFor(length, attributes));
    return 0;
  } catch (...) {
    Common::LogCaughtOnce();
    return HVServices::kErrMemory;
  }
}
