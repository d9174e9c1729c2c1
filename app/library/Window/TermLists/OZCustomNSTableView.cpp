/*
 * Sorts key presses in the terms table into navigation, deletion and search, and routes the
 * editing commands to the window's controller. The controller is held weakly, so the code fetches
 * it at each use and checks for null. Menu validation and the writing commands test the same
 * writable() state, so a command that arrives without passing through the menu still meets the
 * read-only rule.
 */
#include "app/library/Window/TermLists/OZCustomNSTableView.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/library/Window/TermLists/OZTermListDialogController.h"
#include "pf/Event.h"
#include "pf/MethodTable.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"

namespace {

constexpr char16_t kReturnChar = u'\r';
constexpr char16_t kBackspaceChar = 0x7F;
constexpr char16_t kForwardDeleteChar = 0xF728;
// Arrows, Home, End and the other function keys move; they never search.
constexpr char16_t kFirstFunctionKey = 0xF700;

}  // namespace

OZCustomNSTableView::OZCustomNSTableView(pf::Rect frame) : pf::TableView(frame) {}

// A missing controller counts as read-only, so nothing is written after the window's controller
// has gone.
bool OZCustomNSTableView::writable() const {
  OZTermListDialogController* c = m_controller.get();
  return c && !c->isReadOnly();
}

void OZCustomNSTableView::keyDown(const pf::Event& e) {
  const std::u16string& chars = e.characters;
  if (chars.empty() || chars == std::u16string(1, kReturnChar) || chars[0] >= kFirstFunctionKey) {
    // Forward Delete lies inside the function-key range (0xF728 is above 0xF700), so it has to be
    // picked out before the base class takes the key.
    if (!chars.empty() && chars[0] == kForwardDeleteChar) return delete_(nullptr);
    pf::TableView::keyDown(e);
    return;
  }
  if (chars[0] == kBackspaceChar) return delete_(nullptr);
  // The gap is measured from the previous key, because m_startTime moves on with each one. With a
  // limit of 0.75, n at 10.0, a at 10.5 and t at 11.1 search for "nat"; a t at 11.3 would start
  // over as "t".
  if (e.timestamp - m_startTime < OZTermListDialogController::kTypeAheadSeconds)
    m_groupKeys = m_groupKeys + pf::String(chars);
  else
    m_groupKeys = pf::String(chars);
  m_startTime = e.timestamp;
  if (OZTermListDialogController* c = m_controller.get()) c->scrollToMatch(m_groupKeys);
}

bool OZCustomNSTableView::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  const bool rows = numberOfSelectedRows() > 0;
  if (action == "copy:") return rows;
  if (action == "cut:" || action == "delete:") return rows && writable();
  if (action == "pasteAsPlainText:" || action == "paste:")
    return writable() &&
           (pf::Pasteboard::general()->hasType(pf::Pasteboard::kStringType) ||
            pf::Pasteboard::general()->hasType(OZTermListDialogController::kTermsPasteboardType));
  if (action == "selectAll:") {
    // The row count test keeps an empty table (0 of 0 selected) from reading as fully selected.
    // selectAll_ uses the same condition, so the title matches what the command will do.
    const bool all = numberOfRows() > 0 && numberOfSelectedRows() == numberOfRows();
    item.setTitle(Common::localized(all ? "Unselect All" : "Select All"));
    return true;
  }
  return false;
}

void OZCustomNSTableView::selectAll_(pf::Object*) {
  OZTermListDialogController* c = m_controller.get();
  if (numberOfRows() > 0 && numberOfSelectedRows() == numberOfRows()) {
    if (c) c->setTermViewControls(false);
    deselectAll(nullptr);
  } else {
    if (c) c->setTermViewControls(true);
    selectAll(nullptr);
  }
}

void OZCustomNSTableView::delete_(pf::Object*) {
  if (OZTermListDialogController* c = m_controller.get(); c && writable()) c->onDeleteTerm(nullptr);
}

void OZCustomNSTableView::copy(pf::Object*) {
  if (OZTermListDialogController* c = m_controller.get()) c->copyTermsToPasteboard();
}

void OZCustomNSTableView::cut(pf::Object* sender) {
  if (!writable()) return;
  // Refusing before this point leaves the pasteboard untouched in a read-only library. The copy
  // has to precede the delete, which takes the selected rows away.
  copy(sender);
  delete_(sender);
}

void OZCustomNSTableView::pasteAsPlainText(pf::Object*) {
  if (OZTermListDialogController* c = m_controller.get(); c && writable())
    (void)c->insertTermsFromPasteboard(*pf::Pasteboard::general());
}

const pf::MethodTable& OZCustomNSTableView::classMethods() {
  using T = OZCustomNSTableView;
  static const auto t = pf::MethodTable::of<T>(pf::Control::classMethods())
                            .action("selectAll:", &T::selectAll_)
                            .action("delete:", &T::delete_)
                            .action("copy:", &T::copy)
                            .action("cut:", &T::cut)
                            .action("paste:", &T::pasteAsPlainText)
                            .action("pasteAsPlainText:", &T::pasteAsPlainText)
                            .method("validateMenuItem:", &T::validateMenuItem);
  return t;
}

const pf::MethodTable& OZCustomNSTableView::methods() const {
  return classMethods();
}
