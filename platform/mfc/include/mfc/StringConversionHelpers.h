#pragma once

#include "mfc/CString.h"
#include "pf/String.h"
#include "pf/ole/Types.h"

// Conversions between the platform string, CString and BSTR.

// From the characters and length of the string; characters outside Unicode
// become U+FFFD.
pf::String stringWithMFCString(const CString& text);
// Through UTF-32; an unpaired surrogate is kept as its own character.
CString to_MFCString(const pf::String& text);
// The string's UTF-16 units as they are; null gives the empty string.
pf::String stringWithBSTR(pf::ole::BSTR text);
// A new BSTR of the units.
[[nodiscard]] pf::ole::BSTR to_BSTR(const pf::String& text);
