#pragma once

#include <string>

namespace Common {

// The main bundle's localized string for a key, from the default string table;
// the key itself when the table has no entry; empty on any failure.
std::string LocalString(const char* key);
// The same as wide text.
std::wstring wLocalString(const char* key);

}  // namespace Common
