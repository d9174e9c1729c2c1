#pragma once

#include "mfc/CString.h"
#include "mfc/_bstr_t.h"
#include "pf/ole/Types.h"

namespace _com_util {

// New strings from UTF-8 and UTF-32 text; null in, null out.
pf::ole::BSTR ConvertStringToBSTR(const char* utf8);
pf::ole::BSTR ConvertWStringToBSTR(const wchar_t* text);
// A new UTF-8 text, freed with free; null for a null string.
char* ConvertBSTRToString(pf::ole::BSTR text);
// Empty for a null string or one that does not decode (an unpaired surrogate).
CString ConvertBSTRToWString(pf::ole::BSTR text);

}  // namespace _com_util

// A holder made from the first count characters of text.
_bstr_t ToUniChar(const wchar_t* text, int count);
// Copies into a new string at *out: E_POINTER when out (or the source string)
// is null, else S_OK.
pf::ole::HResult util_strdup(pf::ole::BSTR* out, pf::ole::BSTR source);
pf::ole::HResult util_getBSTR(pf::ole::BSTR* out, const CString& source);
