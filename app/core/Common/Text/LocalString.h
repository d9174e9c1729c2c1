#pragma once

#include <string>

#include "pf/String.h"

namespace Common {

// The main bundle's localized string for a key, from the default string table;
// the key itself when the table has no entry; empty on any failure.
std::string LocalString(const char* key);
// The same as wide text.
std::wstring wLocalString(const char* key);
// The same as a platform string; a text that is no UTF-8 shows as its key.
pf::String localized(const char* key);

}  // namespace Common
