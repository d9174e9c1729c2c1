#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/references/Window/Dialogs/CompressRecsDlgController.h"
#include "pf/Weak.h"

class LibraryDocument;

// What the compressed-library dialog asks of a library window's document: the library's
// name, the group the window shows, the selection, and the groups and group sets that hold
// references of the library. A document that has gone answers as an empty library.
class LibraryCompressRecsSource : public ICompressRecsSource {
 public:
  explicit LibraryCompressRecsSource(LibraryDocument* document);

  std::wstring getDatabaseName() override;
  std::optional<std::pair<std::int64_t, std::int64_t>> displayedGroupCodes() override;
  std::optional<std::int64_t> selectedReferenceCount() override;
  std::vector<GroupSet> groupSetsWithLibraryReferences() override;

 private:
  pf::Weak<LibraryDocument> m_document;
};
