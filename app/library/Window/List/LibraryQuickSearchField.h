#pragma once

#include "pf/Ref.h"
#include "pf/Timer.h"
#include "pf/Weak.h"
#include "pf/ui/SearchField.h"

class LibraryDocument;
namespace pf {
class View;
struct Event;
}  // namespace pf

// The library window's quick-search field, in the simple search bar above the reference
// list. Its action is searchHit: of the reference list of the tab that is shown when it
// goes out, so one field serves every tab. It searches as the person types, once typing
// pauses, so that a search is not started for every letter of a word; Return searches at
// once, and emptying it ends the search.
class LibraryQuickSearchField : public pf::SearchField {
 public:
  static constexpr const char* kIdentifier = "quickSearchField";
  // The field's place in the bar: inset from the bar's left edge, centred in its height.
  static constexpr double kInset = 8;
  static constexpr double kHeight = 24;
  static constexpr double kWidth = 280;
  // The pause in typing, in seconds of the run loop's clock, after which the text is
  // searched.
  static constexpr double kTypingPause = 0.3;

  LibraryQuickSearchField(pf::Rect frame, LibraryDocument* document);

  // Puts a new field into the simple search bar of the document's window.
  static pf::Ref<LibraryQuickSearchField> installIn(pf::View& simpleSearchView,
                                                    LibraryDocument* document);

  // The reference list of the shown tab, or none.
  pf::Object* shownList() const;
  void performClick(pf::Object* sender = nullptr) override;
  void keyDown(const pf::Event& e) override;
  // Whether a search waits for the typing to pause.
  bool isSearchPending() const;

 private:
  void cancelPendingSearch();

  pf::Weak<LibraryDocument> m_document;
  pf::Ref<pf::Timer> m_typingTimer;
};
