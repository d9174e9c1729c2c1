#pragma once

#include <string>

#include "app/core/Window/OZTableSelectionBehavior.h"
#include "pf/Weak.h"

class LibraryDocument;

// Type-to-select of a library's reference table: the engine finds the row of the shown
// list, in the list's sort, that the typed text leads to.
class OZLibrarySelectionBehavior : public OZTableSelectionBehavior {
 public:
  void setDocument(LibraryDocument* document);
  LibraryDocument* document() const { return m_document.get(); }

  // A character key adds to the typed text and selects its row; other keys do nothing.
  void selectSortedRowIn_with_use(pf::TableView& table, const pf::Event& e,
                                  const std::string& sortXml);
  // Selects (alone) and shows the row the typed text leads to; nothing when none does.
  void selectSortedRowIn_use(pf::TableView& table, const std::string& sortXml);

 private:
  pf::Weak<LibraryDocument> m_document;
};
