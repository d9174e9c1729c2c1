/*
 * Searches as the user types without starting a search for each letter. A key goes to the base
 * field first; if the text changed and is not empty, a one-shot timer starts anew, and when it
 * fires performClick sends the action. The target is looked up at that moment from the weakly held
 * document, so the search goes to the list of the tab shown then.
 */
#include "app/library/Window/List/LibraryQuickSearchField.h"

#include <algorithm>

#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "pf/Event.h"
#include "pf/Weak.h"
#include "pf/ui/View.h"

LibraryQuickSearchField::LibraryQuickSearchField(pf::Rect frame, LibraryDocument* document)
    : pf::SearchField(frame), m_document(document) {
  setIdentifier(kIdentifier);
  setAction("searchHit:");
  setSendsWholeSearchString(true);
  setPlaceholderString(pf::String(u"Quick Search"));
}

pf::Ref<LibraryQuickSearchField> LibraryQuickSearchField::installIn(pf::View& simpleSearchView,
                                                                    LibraryDocument* document) {
  const pf::Rect bar = simpleSearchView.bounds();
  // A bar 200 wide leaves 200 - 16 = 184; from 296 up the field has its full 280. Under 16 the
  // width is 0, not negative.
  const double width = std::max(0.0, std::min(kWidth, bar.width() - 2 * kInset));
  const double y = std::max(0.0, (bar.height() - kHeight) / 2);
  auto field = pf::make<LibraryQuickSearchField>(
      pf::Rect(bar.minX() + kInset, bar.minY() + y, width, kHeight), document);
  field->setAutoresizingMask(pf::View::MaxXMargin | pf::View::MinYMargin);
  simpleSearchView.addSubview(field);
  return field;
}

pf::Object* LibraryQuickSearchField::shownList() const {
  pf::Ref<LibraryDocument> document = m_document.lock();
  return document ? document->libraryRecordList() : nullptr;
}

bool LibraryQuickSearchField::isSearchPending() const {
  return m_typingTimer && m_typingTimer->isValid();
}

void LibraryQuickSearchField::cancelPendingSearch() {
  if (m_typingTimer) m_typingTimer->invalidate();
  m_typingTimer = nullptr;
}

void LibraryQuickSearchField::keyDown(const pf::Event& e) {
  const pf::String before = stringValue();
  // The key may start a search that releases the field; it must live until its text is read again
  // below.
  pf::Ref<LibraryQuickSearchField> keep(this);
  pf::SearchField::keyDown(e);
  const pf::String after = stringValue();
  // Return and emptying the field have searched already; a changed text waits for a pause.
  if (after == before || after.empty()) return;
  cancelPendingSearch();
  // The field owns the timer, so the timer holds it weakly and does nothing once it is gone.
  pf::Weak<LibraryQuickSearchField> weak(this);
  m_typingTimer = pf::Timer::scheduled(kTypingPause, false, [weak](pf::Timer&) {
    if (pf::Ref<LibraryQuickSearchField> field = weak.lock()) field->performClick(nullptr);
  });
}

void LibraryQuickSearchField::performClick(pf::Object*) {
  // Return may come while a pause is still running; without this the same text would be searched
  // twice.
  cancelPendingSearch();
  if (!isEnabled() || isHiddenOrHasHiddenAncestor()) return;
  pf::Ref<pf::Object> list(shownList());
  // No tab, no search: the action never wanders along the responder chain.
  if (!list) return;
  pf::Ref<LibraryQuickSearchField> keep(this);
  (void)sendAction(action(), list.get());
}
