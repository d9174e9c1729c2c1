/*
 * Forwards to the pf conversions; reading first brings the bytes to UTF-8, then widens them.
 */
#include "platform/mfc/src/TextCodec.h"

#include "pf/TextConversion.h"

std::string TextCodec::ToUtf8(std::wstring_view text) {
  return pf::wideToUtf8Replacing(text);
}

std::wstring TextCodec::FromUtf8OrLatin1(std::string_view bytes) {
  return pf::utf8ToWideReplacing(pf::utf8OrCp1252ToUtf8(bytes));
}
