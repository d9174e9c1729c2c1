/*
 * Converts between BSTR, narrow and wide text, and duplicates BSTRs for callers that expect plain
 * functions. Null text gives a null or empty result in the converters, whereas the util_ functions
 * report it as E_POINTER.
 */
#include "mfc/_com_util.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "pf/String.h"
#include "pf/ole/Bstr.h"
#include "platform/mfc/src/TextCodec.h"

using pf::ole::Bstr;
using pf::ole::BSTR;
using pf::ole::HResult;

namespace _com_util {

BSTR ConvertStringToBSTR(const char* utf8) {
  if (utf8 == nullptr) return nullptr;
  return Bstr::fromWide(TextCodec::FromUtf8OrLatin1(utf8));
}

BSTR ConvertWStringToBSTR(const wchar_t* text) {
  if (text == nullptr) return nullptr;
  return Bstr::fromWide(text);
}

// The result comes from malloc, so it must go back through free. Null is returned for null input
// and also when memory runs out.
char* ConvertBSTRToString(BSTR text) {
  if (text == nullptr) return nullptr;
  const std::string utf8 = TextCodec::ToUtf8(Bstr::toWide(text));
  char* out = static_cast<char*>(std::malloc(utf8.size() + 1));
  if (out != nullptr) std::memcpy(out, utf8.c_str(), utf8.size() + 1);
  return out;
}

CString ConvertBSTRToWString(BSTR text) {
  if (text == nullptr) return CString();
  // Decoding is strict: a lone surrogate makes the whole result empty rather than partly
  // converted.
  const auto wide = pf::String::fromUtf16(text, Bstr::length(text)).wide();
  return wide ? CString(std::wstring_view(*wide)) : CString();
}

}  // namespace _com_util

_bstr_t ToUniChar(const wchar_t* text, int count) {
  if (text == nullptr) return _bstr_t();
  // Reads exactly count characters, so text must have that many. A count of zero or less gives an
  // empty string, and passing c_str() on ends the result at the first NUL.
  std::wstring first(text, count > 0 ? static_cast<std::size_t>(count) : 0);
  return _bstr_t(first.c_str());
}

// Copies by byte length, so ill-formed UTF-16 and embedded NULs are duplicated unchanged. Whatever
// *out held before is overwritten, not freed.
HResult util_strdup(BSTR* out, BSTR source) {
  if (out == nullptr || source == nullptr) return pf::ole::E_POINTER;
  *out = Bstr::allocByteLen(reinterpret_cast<const char*>(source), Bstr::byteLength(source));
  return *out == nullptr ? pf::ole::E_OUTOFMEMORY : pf::ole::S_OK;
}

HResult util_getBSTR(BSTR* out, const CString& source) {
  if (out == nullptr) return pf::ole::E_POINTER;
  *out = Bstr::fromWide(source.View());
  return *out == nullptr ? pf::ole::E_OUTOFMEMORY : pf::ole::S_OK;
}
