#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/RecordData.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Import {

// Which fields make two references duplicates, and how they are compared.
struct DuplicateRule {
  // The duplicate settings' defaults: author, year, title, reference type.
  static DuplicateRule defaults() { return {true, {4, 41, 3, 1}}; }

  // True: case, blanks and punctuation are ignored; false: the texts must be equal.
  bool ignorePunctuation = true;
  std::vector<Store::FieldId> fields;  // 1 is the reference type
};

// The comparison keys of references, for finding duplicates in one pass.
class DuplicateIndex {
 public:
  explicit DuplicateIndex(DuplicateRule rule) : rule_(std::move(rule)) {}

  // The key of a record; nothing for a record whose compared fields (other than the
  // type) are all empty, which is never taken for a duplicate.
  std::optional<std::wstring> keyOf(const Store::RecordData& record) const;
  // Adds the keys of every reference of a library that is not in its trash.
  Store::Status addLibrary(Store::Library& library);
  void add(const std::wstring& key) { keys_.insert(key); }
  bool contains(const Store::RecordData& record) const;

 private:
  std::wstring normal(std::wstring_view text) const;

  DuplicateRule rule_;
  std::unordered_set<std::wstring> keys_;
};

}  // namespace OZ::Import
