#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/references/Window/CompressRecsDlgController.h"

class LibraryDocument;

// What the compressed-library dialog asks of an open library: its name, the shown group,
// the selection, and the group sets with the groups that hold references.
class LibraryCompressRecsSource : public ICompressRecsSource {
 public:
  explicit LibraryCompressRecsSource(LibraryDocument& document) : m_document(document) {}

  std::wstring getDatabaseName() override;
  std::optional<std::pair<std::int64_t, std::int64_t>> displayedGroupCodes() override;
  std::optional<std::int64_t> selectedReferenceCount() override;
  std::vector<GroupSet> groupSetsWithLibraryReferences() override;

 private:
  LibraryDocument& m_document;
};
