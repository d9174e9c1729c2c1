// The reference panel's keyboard: the key-view loop through the rows of the shown tab, Tab,
// Home and End, the focus following the rows, and the spelling walk through the fields of
// one reference or down the library's list.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/TitledTextView.h"
#include "app/references/Window/Document/SpellingPanelController.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditLibrary.h"
#include "app/references/Window/Panel/ReferenceSummaryTable.h"
#include "pf/Event.h"
#include "pf/Notification.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace {

// Handles the panel's keys by finding a table for the shown tab and walking its rows through one
// routine, keyViewsForRow_row_viewHandler, which hands each row's focusable views to a callback.
// The key-view loop, the search for the first or last usable row and the focusing of a row are all
// callbacks on that walk. The state shared between methods is the selected tab, the window's first
// responder and the tables' own selected row. The loop is rebuilt just before it is followed, so
// changed rows need no bookkeeping here. The spelling walk follows either that loop or the rows
// and then the library's list, depending on m_spellCheckListMode.
constexpr std::uint16_t kTabKeyCode = 48;
constexpr std::uint16_t kHomeKeyCode = 115;
constexpr std::uint16_t kEndKeyCode = 119;

// A view inside a hidden parent is turned down too, so the searches for a usable row pass over
// rows that are built but not shown.
bool takesFocus(const pf::View& v) {
  return v.acceptsFirstResponder() && !v.isHiddenOrHasHiddenAncestor();
}

// Null covers three cases alike: no root, a root outside a window, and a first responder that is
// not a view, such as the window itself.
pf::View* focusedViewOf(const pf::View* root) {
  pf::Window* w = root ? root->window() : nullptr;
  return w ? dynamic_cast<pf::View*>(w->firstResponder()) : nullptr;
}

}  // namespace

// The PDF tab has no rows and gives null. The row helpers accept a null table and treat it as one
// with zero rows.
pf::View* AltReferenceViewController::keyViewTable(long tab) const {
  if (tab == kReferenceTab) return m_refsDetail.get();
  if (tab == kSummaryTab) return m_summaryTable.get();
  return nullptr;
}

namespace {

// The rows of the panel's two tables, read alike.
std::int64_t keyRowCount(const pf::View* table) {
  if (auto* fields = dynamic_cast<const OZRefItemTable*>(table)) return fields->countRows();
  if (auto* summary = dynamic_cast<const ReferenceSummaryTable*>(table))
    return summary->numberOfRows();
  return 0;
}

// The range check comes first, so callers may pass -1 for "no row" and get null back. It also
// comes before the narrowing to 32 bits for the field table.
pf::View* keyRowCell(const pf::View* table, std::int64_t row) {
  if (row < 0 || row >= keyRowCount(table)) return nullptr;
  if (auto* fields = dynamic_cast<const OZRefItemTable*>(table))
    return fields->rowAt(static_cast<std::int32_t>(row));
  if (auto* summary = dynamic_cast<const ReferenceSummaryTable*>(table))
    return summary->cellAtRow(row);
  return nullptr;
}

}  // namespace

// Hands over the cell itself first, then what lies inside it. A handler that returns false at the
// cell ends the row there; searches use this to stop at the first match, while the loop builder
// returns true throughout to see every view.
void AltReferenceViewController::keyViewsForRow_row_viewHandler(
    pf::View* table, std::int64_t row, const KeyViewHandler& handler) const {
  pf::View* cell = keyRowCell(table, row);
  if (!cell || !handler(*cell)) return;
  if (auto* field = dynamic_cast<TitledTextView*>(cell)) {
    if (pf::View* contents = field->contentsView()) (void)handler(*contents);
    return;
  }
  if (auto* summaryCell = dynamic_cast<ReferenceSummaryCell*>(cell)) {
    // An attachments strip hands over its entries one by one; the other cells one control.
    for (pf::View* control : summaryCell->keyControls())
      if (!handler(*control) && summaryCell->isAttachmentsCell()) return;
  }
}

// Chains the views into a ring that starts and ends at splitView. With two text rows A and B on
// the Reference tab it runs splitView, type pop-up, A, A's contents, B, B's contents, splitView.
// Without a splitView the first linked view closes the ring instead.
void AltReferenceViewController::recalculateKeyViewLoop_splitView(pf::View* table,
                                                                  pf::View* splitView) {
  pf::View* first = splitView;
  pf::View* previous = splitView;
  const auto link = [&](pf::View& v) {
    if (!first) first = &v;
    if (previous) previous->setNextKeyView(&v);
    previous = &v;
    return true;
  };
  // The type pop-up stands above the field rows, in the place of their first row.
  if (table && table == m_refsDetail.get() && m_refTypePopup) link(*m_refTypePopup);
  for (std::int64_t row = 0, count = keyRowCount(table); row < count; ++row)
    keyViewsForRow_row_viewHandler(table, row, link);
  // Closing the ring lets Tab wrap from the last row to the start. With no rows and no pop-up,
  // splitView ends up pointing at itself.
  if (previous) previous->setNextKeyView(first);
}

// Returns -1 when no row has a view that takes the focus. The found flag stays true once set, so a
// handler call after the match cannot undo it.
std::int64_t AltReferenceViewController::firstKeyViewRow(pf::View* table) const {
  for (std::int64_t row = 0, count = keyRowCount(table); row < count; ++row) {
    bool found = false;
    keyViewsForRow_row_viewHandler(table, row, [&](pf::View& v) {
      found = found || takesFocus(v);
      return !found;
    });
    if (found) return row;
  }
  return -1;
}

// Searches the rows from the bottom up, but within a row the views still come in the usual order.
// That makes no difference here, since the row number alone is returned.
std::int64_t AltReferenceViewController::lastKeyViewRow(pf::View* table) const {
  for (std::int64_t row = keyRowCount(table) - 1; row >= 0; --row) {
    bool found = false;
    keyViewsForRow_row_viewHandler(table, row, [&](pf::View& v) {
      found = found || takesFocus(v);
      return !found;
    });
    if (found) return row;
  }
  return -1;
}

// Compares by ancestry, so a text view deep inside a cell still maps to its row. Returns -1 for a
// null view or one outside the table.
std::int64_t AltReferenceViewController::rowForView(pf::View* table, const pf::View* view) const {
  if (!view || !table) return -1;
  for (std::int64_t row = 0, count = keyRowCount(table); row < count; ++row)
    if (pf::View* cell = keyRowCell(table, row); cell && view->isDescendantOf(*cell)) return row;
  return -1;
}

std::int64_t AltReferenceViewController::keyboardSelectedRow(pf::View* table) const {
  if (table && table == m_refsDetail.get()) return m_refsDetail->selectedRow();
  if (auto* summary = dynamic_cast<ReferenceSummaryTable*>(table)) return summary->selectedRow();
  return -1;
}

// True when the keyboard is inside the shown tab's table. Focus elsewhere in the window, or on a
// tab without a table, counts as false, and Tab then starts at the first usable row.
bool AltReferenceViewController::isValidKeyView() const {
  pf::View* table = keyViewTable(m_selectedTab);
  pf::View* focus = focusedViewOf(table);
  return table && focus && focus->isDescendantOf(*table);
}

namespace {

// Gives the focus to the first control of the row that takes it; false when none does.
bool focusRow(const AltReferenceViewController& panel, pf::View* table, std::int64_t row) {
  pf::Window* w = table ? table->window() : nullptr;
  if (!w) return false;
  pf::View* target = nullptr;
  panel.keyViewsForRow_row_viewHandler(table, row, [&](pf::View& v) {
    if (takesFocus(v)) target = &v;
    return target == nullptr;
  });
  if (!target || !w->makeFirstResponder(target)) return false;
  // The summary table is told its row explicitly, because keyboardSelectedRow reads the row back
  // from it. This happens after the window has accepted the new responder, so a refused focus
  // leaves the selection as it was.
  if (auto* summary = dynamic_cast<ReferenceSummaryTable*>(table)) summary->selectRow(row);
  return true;
}

}  // namespace

// Rows -1, 0 and 1 all scroll to row 0; from row 2 on, the row's own cell is used. Afterwards the
// first text view in the selected row gets its whole text selected, so typing replaces it. With
// row -1 the scroll still happens but no text is selected.
void AltReferenceViewController::scrollToKeyboardSelectedRow() {
  pf::View* table = keyViewTable(m_selectedTab);
  const std::int64_t row = keyboardSelectedRow(table);
  // The top rows come into view together.
  if (pf::View* cell = keyRowCell(table, row <= 1 ? 0 : row))
    if (auto* scroll = table->enclosing<pf::ScrollView>()) {
      scroll->contentView()->scrollRectToVisible(cell->frame());
      scroll->reflectScrolledClipView(scroll->contentView());
    }
  keyViewsForRow_row_viewHandler(table, row, [](pf::View& v) {
    auto* text = dynamic_cast<pf::TextView*>(&v);
    if (!text) return true;
    text->setSelectedRange(pf::Range{0, text->string().length()});
    return false;
  });
}

// Tries the selected row, then a default row, then the first row that takes the focus. If none
// does, the focus and the text selection stay untouched.
void AltReferenceViewController::makeFirstResponder() {
  if (!isViewLoaded()) return;
  pf::Window* w = view()->window();
  if (!w) return;
  if (m_selectedTab == kPdfTab) {
    (void)w->makeFirstResponder(m_tabViews[kPdfTab].get());
    return;
  }
  pf::View* table = keyViewTable(m_selectedTab);
  std::int64_t row = keyboardSelectedRow(table);
  // Without a selection: the row under the type (the Reference tab's first field row), or
  // the Summary tab's text row.
  if (row < 0) row = m_selectedTab == kReferenceTab ? 0 : 1;
  if (!focusRow(*this, table, row)) {
    row = firstKeyViewRow(table);
    if (row < 0 || !focusRow(*this, table, row)) return;
  }
  // The caret goes to the start with nothing selected, unlike the Tab path, which selects the
  // whole text. Typing after a tab switch therefore inserts rather than replaces.
  if (auto* text = dynamic_cast<pf::TextView*>(w->firstResponder()))
    text->setSelectedRange(pf::Range{0, 0});
}

// Leaves the focus alone when it is already inside the shown tab, so a caret or selection there is
// not reset by makeFirstResponder.
void AltReferenceViewController::ensureFirstResponder() {
  pf::View* tab = tabView(m_selectedTab);
  pf::View* focus = focusedViewOf(isViewLoaded() ? view() : nullptr);
  if (tab && focus && focus->isDescendantOf(*tab)) return;
  makeFirstResponder();
}

// True means the key has been consumed; false lets it travel on. Everything but key presses
// passes, as do all keys on the PDF tab.
bool AltReferenceViewController::filterWindowEvent(const pf::Event& e) {
  if (e.type != pf::EventType::KeyDown || m_selectedTab == kPdfTab) return false;
  pf::View* table = keyViewTable(m_selectedTab);
  pf::Window* w = table ? table->window() : nullptr;
  if (!w) return false;
  const std::uint64_t modifiers = e.modifierFlags & pf::DeviceIndependentModifierMask;
  const auto editRow = [&](std::int64_t row) {
    // No row takes the focus: the key is used up all the same.
    if (row >= 0 && focusRow(*this, table, row)) scrollToKeyboardSelectedRow();
    return true;
  };
  switch (e.keyCode) {
    case kTabKeyCode:
      // Tab combined with Control, Option or Command is left to others. Shift is not in this list
      // because it chooses the direction below.
      if (modifiers & (pf::ControlKeyMask | pf::OptionKeyMask | pf::CommandKeyMask)) return false;
      // The rebuild must come before the step: the rows may have changed since the last one, and
      // selectNextKeyView follows whatever links are in place.
      recalculateKeyViewLoop_splitView(table, tabView(m_selectedTab));
      if (isValidKeyView() && keyboardSelectedRow(table) >= 0) {
        if (modifiers & pf::ShiftKeyMask)
          (void)w->selectPreviousKeyView(this);
        else
          (void)w->selectNextKeyView(this);
        scrollToKeyboardSelectedRow();
        return true;
      }
      return editRow(firstKeyViewRow(table));
    case kHomeKeyCode:
      // With a modifier held, Home and End are not consumed, so combinations such as Shift with
      // Home remain available to the focused text.
      return modifiers == 0 && editRow(firstKeyViewRow(table));
    case kEndKeyCode:
      return modifiers == 0 && editRow(lastKeyViewRow(table));
    default:
      return false;
  }
}

void AltReferenceViewController::firstResponderResigned(pf::Responder*) {
  if (m_selectedTab == kReferenceTab) refreshSelectedFieldIndicator();
}

// Marks a cell when it is both the selected row and holds the focus, and clears the mark on the
// others, so at most one is marked. With the focus outside the table, every mark goes.
void AltReferenceViewController::refreshSelectedFieldIndicator() {
  if (!m_refsDetail) return;
  const std::int64_t selected = m_refsDetail->selectedRow();
  pf::View* focus = focusedViewOf(m_refsDetail.get());
  for (std::int32_t row = 0; row < m_refsDetail->countRows(); ++row)
    if (OZRefItemCell* cell = m_refsDetail->cellAt(row))
      cell->setFieldMarked(row == selected && focus && focus->isDescendantOf(*cell));
}

// Stores the field's ID rather than its row number, so the field can be found again if the rows
// are arranged differently. If no row qualifies, state is left exactly as passed in.
void AltReferenceViewController::saveSelectedField(SelectedFieldState* state) const {
  OZRefItemTable* table = m_refsDetail.get();
  if (!state || !table) return;
  // The row whose editor has the keyboard, else the one that had it last.
  const std::int64_t focused = table->TiledMultiviewColumn::selectedRow();
  const std::int64_t row = focused >= 0 ? focused : table->lastSelectedRow();
  TitledTextView* rowView =
      row >= 0 && row < table->countRows() ? table->rowAt(static_cast<std::int32_t>(row)) : nullptr;
  if (!rowView) return;
  state->fid = table->FIDforRow(row);
  const pf::Rect visible = m_refsDetailScroll
                               ? m_refsDetailScroll->contentView()->documentVisibleRect()
                               : table->bounds();
  // The distance from the top of the visible area to the row. A row at 300 with the view scrolled
  // to 250 gives 50; if that row later lies at 340, restoring scrolls to 290 and the row appears
  // at the same height.
  state->rowOffset = rowView->frame().origin.y - visible.origin.y;
  // A first responder that is no view (the window itself) says nothing about the table.
  pf::Window* w = table->window();
  if (auto* focus = w ? dynamic_cast<pf::View*>(w->firstResponder()) : nullptr)
    state->focusInTable = focus->isDescendantOf(*table);
}

// A field ID that has no row now changes neither selection nor scroll position. An ID of 0 means
// no field was saved, and then the second row is selected if there is one.
void AltReferenceViewController::restoreSelectedField(const SelectedFieldState* state) {
  OZRefItemTable* table = m_refsDetail.get();
  if (!state || !table) return;
  // The rows' frames first: a retile may still be waiting for its turn.
  if (table->hasPendingReshuffle()) table->reshuffleTimerFired();
  const auto select = [&](std::int32_t row) {
    if (state->focusInTable) {
      table->selectRow(row);
      return;
    }
    // Marked as the selected field without taking the keyboard from where it is.
    for (std::int32_t other = 0; other < table->countRows(); ++other)
      if (other != row && table->rowAt(other)->inactiveSelected()) {
        table->rowAt(other)->inactiveSelect(false);
        table->rowAt(other)->setNeedsDisplay(true);
      }
    table->inactiveSelectRow(row);
  };
  if (state->fid != 0) {
    const std::int64_t row = table->RowIDforFieldID(state->fid);
    if (row >= 0 && row < table->countRows()) {
      select(static_cast<std::int32_t>(row));
      if (m_refsDetailScroll) {
        pf::ClipView* clip = m_refsDetailScroll->contentView();
        const pf::Rect visible = clip->documentVisibleRect();
        const double top = table->rowAt(static_cast<std::int32_t>(row))->frame().origin.y;
        clip->scrollToPoint(pf::Point{visible.origin.x, top - state->rowOffset});
        m_refsDetailScroll->reflectScrolledClipView(clip);
      }
    }
  } else if (table->countRows() > 1) {
    select(1);
  }
  refreshSelectedFieldIndicator();
}

// --- spelling

std::int64_t AltReferenceViewController::spellCheckerDocumentTag() {
  if (m_refsDetail) return m_refsDetail->spellCheckerDocumentTag();
  auto* library = m_library
                      ? dynamic_cast<Refloom::OZLibraryDocumentProtocol*>(m_library->document())
                      : nullptr;
  return library ? library->spellCheckerDocumentTag() : 0;
}

HVServices::FieldID AltReferenceViewController::fieldIDForTextView(pf::TextView& textView) {
  return fidForRow(rowForView(m_refsDetail.get(), &textView));
}

namespace {

// The editor of a text row: the attachments, figure and rating rows have none.
OZRefAutoCompleteText* textRowEditor(const OZRefItemTable& table, std::int64_t row) {
  OZRefItemCell* cell = table.cellAt(row);
  return cell && cell->fieldID() != 0 ? cell->editor() : nullptr;
}

}  // namespace

// Can move the library's selection: when the rows below are used up, it selects further references
// until one offers a text view. At the end of the list it also leaves list mode and shows an alert
// before returning null.
pf::TextView* AltReferenceViewController::nextTextView(pf::TextView& textView) {
  if (!m_refsDetail) return nullptr;
  const std::int64_t row = rowForView(m_refsDetail.get(), &textView);
  if (row < 0) return nullptr;
  for (std::int64_t next = row + 1; next < m_refsDetail->countRows(); ++next)
    if (OZRefAutoCompleteText* editor = textRowEditor(*m_refsDetail, next)) return editor;
  // On down the list; a reference without text rows is passed over, not the end.
  while (m_library && m_library->selectNextReferenceInList())
    if (pf::TextView* first = firstTextView()) return first;
  m_spellCheckListMode = false;
  (void)OZBasicAlert(Common::localized("Refloom"),
                     Common::localized("The spell check is complete."), std::nullopt, std::nullopt,
                     std::nullopt);
  return nullptr;
}

void AltReferenceViewController::getNextReferenceField_nextReferenceField(
    pf::TextView& after, const FieldVisitor& visit) {
  if (!m_refsDetail) return;
  // Both conditions in the loop are needed: the same text view under another record ID is a
  // different field, so meeting it again does not end the walk. A visit that returns true does.
  if (m_spellCheckListMode) {
    // The walk only goes down; it comes back to where it began only within that reference.
    const std::string startRecord = recordID();
    for (pf::TextView* next = nextTextView(after);
         next && (next != &after || recordID() != startRecord); next = nextTextView(*next)) {
      auto* editor = dynamic_cast<OZRefAutoCompleteText*>(next);
      if (!editor || visit(*editor, fieldIDForTextView(*editor))) return;
    }
    return;
  }
  recalculateKeyViewLoop_splitView(m_refsDetail.get(), tabView(kReferenceTab));
  // Guards against a ring that never returns to the starting view. If the start leads to A, and A,
  // B and C form a ring of their own, the second arrival at A ends the walk.
  std::vector<const pf::View*> seen;
  for (pf::View* next = after.nextKeyView(); next && next != &after; next = next->nextKeyView()) {
    if (std::find(seen.begin(), seen.end(), next) != seen.end()) return;
    seen.push_back(next);
    // The ring also holds the type pop-up and the cells, which are passed over. Because it wraps,
    // fields above the starting one are visited after those below.
    if (auto* editor = dynamic_cast<OZRefAutoCompleteText*>(next))
      if (visit(*editor, fieldIDForTextView(*editor))) return;
  }
}

// Closing the spelling panel ends the walk through the list, so a later check stays within one
// reference. Other windows, and a notification without a window, have no effect.
void AltReferenceViewController::windowWillCloseNotification(const pf::Notification& n) {
  auto* closing = dynamic_cast<pf::Window*>(n.object().objectValue().get());
  pf::WindowController* controller = closing ? closing->windowController() : nullptr;
  if (dynamic_cast<SpellingPanelController*>(controller)) m_spellCheckListMode = false;
}
