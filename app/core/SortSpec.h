#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/Types.h"

// The sort order of a list of references: keys, most significant first, an
// optional locale and a cap on the number of keys. The engine sorts by its XML
// form, "recordlist_sort", and the library keeps each list's last sort in it.
class SortSpec {
 public:
  struct SortItem {
    HVServices::FieldID fieldID = 0;
    bool ascending = true;
    bool operator==(const SortItem&) const = default;
  };

  static constexpr std::int32_t kDefaultMaxKeys = 5;

  SortSpec();

  // "<recordlist_sort><locale id=".."/><key id="4" ascending="true"/>...</recordlist_sort>"
  std::string GetXML() const;
  // Replaces the locale and the keys from the text; the maximum stays. False
  // when the text does not parse or holds no key (a locale read stays).
  bool SetXML(const std::string& xml);

  // Adds a key unless the list is full or already holds the field.
  void AppendField(HVServices::FieldID fieldID, bool ascending);
  // The key at a position; past the last key, field 0 ascending.
  void GetFieldSpec(std::int32_t position, HVServices::FieldID& fieldID, bool& ascending) const;
  // The keys a click on the column of a field asks for, all ascending.
  void MakeClickSortItems(HVServices::FieldID fieldID, std::vector<SortItem>& items) const;
  // A click on a column: the same column again reverses every key, another
  // column sorts by it ascending with author, year and number as tie-breaks.
  void ResetPrimaryField(HVServices::FieldID fieldID);

  bool operator==(const SortSpec&) const = default;

  std::wstring locale;
  std::vector<SortItem> keys;
  std::int32_t maxKeys;
};
