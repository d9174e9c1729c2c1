#pragma once

#include <string>
#include <string_view>

#include "pf/StringTable.h"

// The add-in's localized strings, looked up by key (a numeric id in decimal,
// or the English text). The add-in installs its bundle's table when it loads;
// until then every lookup misses.
class CAddinStringTable {
 public:
  static void Install(pf::StringTable table);
  // False when the table has no entry for the key.
  static bool Find(std::string_view key, std::wstring* text);
  static bool Find(unsigned id, std::wstring* text);
};
