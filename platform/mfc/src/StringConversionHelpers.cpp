/*
 * Converts between CString, pf::String and BSTR, going through UTF-16 data.
 */
#include "mfc/StringConversionHelpers.h"

#include <cstdint>
#include <string>

#include "mfc/CMemoryException.h"
#include "pf/TextConversion.h"
#include "pf/ole/Bstr.h"

using pf::ole::Bstr;

pf::String stringWithMFCString(const CString& text) {
  return pf::String(pf::wideToUtf16Replacing(text.View()));
}

CString to_MFCString(const pf::String& text) {
  // The direct conversion is tried first; when it yields nothing, the text takes the lenient route
  // through a temporary BSTR, which is freed here.
  if (auto wide = text.wide()) return CString(std::wstring_view(*wide));
  pf::ole::BSTR b = to_BSTR(text);
  const std::wstring lenient = Bstr::toWide(b);
  Bstr::free(b);
  return CString(std::wstring_view(lenient));
}

pf::String stringWithBSTR(pf::ole::BSTR text) {
  return pf::String::fromUtf16(text == nullptr ? u"" : text, Bstr::length(text));
}

// The caller owns the result and releases it with Bstr::free.
pf::ole::BSTR to_BSTR(const pf::String& text) {
  pf::ole::BSTR b = Bstr::allocLen(text.data(), static_cast<std::uint32_t>(text.length()));
  if (b == nullptr) AfxThrowMemoryException();
  return b;
}
