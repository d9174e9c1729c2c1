#pragma once

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/SearchField.h"

class LibraryDocument;
namespace pf {
class View;
}

// The library window's quick-search field, in the simple search bar above the reference
// list. Its action is searchHit: of the reference list of the tab that is shown when it
// goes out, so one field serves every tab. Return searches for its text; emptying it
// ends the search.
class LibraryQuickSearchField : public pf::SearchField {
 public:
  static constexpr const char* kIdentifier = "quickSearchField";
  // The field's place in the bar: inset from the bar's left edge, centred in its height.
  static constexpr double kInset = 8;
  static constexpr double kHeight = 24;
  static constexpr double kWidth = 280;

  LibraryQuickSearchField(pf::Rect frame, LibraryDocument* document);

  // Puts a new field into the simple search bar of the document's window.
  static pf::Ref<LibraryQuickSearchField> installIn(pf::View& simpleSearchView,
                                                    LibraryDocument* document);

  // The reference list of the shown tab, or none.
  pf::Object* shownList() const;
  void performClick(pf::Object* sender = nullptr) override;

 private:
  pf::Weak<LibraryDocument> m_document;
};
