#pragma once

#include <string>

// The localized text of one of the archive code's string keys, from the main
// bundle's default table; the English text when the table has no entry, so a
// message never shows its bare key.
std::string ZipText(const char* key);
