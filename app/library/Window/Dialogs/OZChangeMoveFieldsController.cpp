/*
 * Runs a modal dialog with two tabs: one changes the text or letter case of a field, the other
 * moves or copies one field into another. init resets the state and loads the window, and must
 * succeed before doModal. The handlers keep dependent controls, the style buttons and OK in step
 * with the choices made. After the run doModal reads the controls, packs a request for the
 * selected tab and sends it to the document. Only OK clears m_userCancelled, so any other end
 * sends nothing.
 */
#include "app/library/Window/Dialogs/OZChangeMoveFieldsController.h"

#include <algorithm>
#include <memory>

#include "Coreshelf/OZHelpContext.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/core/Window/TextEditWatch.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/controllers/CChangeMoveFieldsController.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Application.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

// The case items and the case code each sends.
struct CaseItem {
  const char16_t* title;
  // doModal casts this to Ovalith::TextCases when it builds the request.
  std::int32_t code;
};
// The order is that of the popup, and onCaseSelctionChanged uses the popup's index to find the
// code: index 2, UPPERCASE, gives 3. The first code must equal the m_case that init sets, as the
// popup opens on that item.
constexpr CaseItem kCaseItems[] = {{u"Sentence case.", 2},
                                   {u"lowercase", 4},
                                   {u"UPPERCASE", 3},
                                   {u"Capitalize Each Word", 6},
                                   {u"tOGGLE cASE", 7}};

// Null when no font attribute is set; the callers that change a font then fall back to the general
// display font.
pf::Ref<pf::Font> fontOf(const pf::AttributedString::Attributes& attributes) {
  auto it = attributes.find(pf::FontAttributeName);
  return it == attributes.end() ? nullptr : it->second.objectAs<pf::Font>();
}

// The lookup's result code is dropped. The id starts at 0, which is also the answer without a
// popup. copyList says whether the name is looked up in the list for copying or in the one for
// moving.
HVServices::FieldID fieldNamed(const pf::PopUpButton* popup, bool copyList) {
  HVServices::FieldID id = 0;
  if (popup) (void)ChangeMoveFieldsIDFromName(popup->titleOfSelectedItem(), id, copyList);
  return id;
}

// A missing button counts as off.
bool isOn(const pf::Button* button) {
  return button && button->state() == pf::OnState;
}

}  // namespace

// --- the radio column

void OZRadioMatrix::setCells(std::vector<pf::Ref<pf::Button>> cells) {
  // The position in the vector becomes the row number, so the caller's order decides what each row
  // means.
  m_cells.clear();
  for (const auto& cell : cells)
    m_cells.emplace_back(cell);
}

// The first cell that is on wins; -1 means that none is.
long OZRadioMatrix::selectedRow() const {
  for (std::size_t row = 0; row < m_cells.size(); ++row)
    if (isOn(m_cells[row].get())) return static_cast<long>(row);
  return -1;
}

// Switches every other cell off, which is what makes the separate buttons behave as one group. A
// row outside the group, such as -1, switches all of them off.
void OZRadioMatrix::selectCellAtRow(long row) {
  for (std::size_t r = 0; r < m_cells.size(); ++r)
    if (pf::Button* cell = m_cells[r].get())
      cell->setState(static_cast<long>(r) == row ? pf::OnState : pf::OffState);
}

// The null test matters: a null sender would otherwise match a row whose button is gone.
long OZRadioMatrix::rowOfCell(const pf::Object* cell) const {
  for (std::size_t row = 0; row < m_cells.size(); ++row)
    if (cell && m_cells[row].get() == cell) return static_cast<long>(row);
  return -1;
}

// The range is checked before the cast, since -1 as an unsigned index would be huge. The result
// can still be null when the button is gone.
pf::Button* OZRadioMatrix::cellAtRow(long row) const {
  if (row < 0 || row >= numberOfRows()) return nullptr;
  return m_cells[static_cast<std::size_t>(row)].get();
}

// --- the dialog

OZChangeMoveFieldsController::OZChangeMoveFieldsController() = default;

OZChangeMoveFieldsController::~OZChangeMoveFieldsController() = default;

// The state is set before the load because awakeFromNib selects the tab from m_currentTab. Case
// code 2 matches the popup's first item.
bool OZChangeMoveFieldsController::init() {
  m_userCancelled = true;
  m_currentTab = 0;
  m_case = 2;
  return pf::NibRegistry::shared().load(kNibName, *this) && isWindowLoaded();
}

// The answer is 0 on every path; the effect of the dialog is the request it sends. The controls
// are read only after the run, so the window and its views must still exist then.
long OZChangeMoveFieldsController::doModal(LibraryDocument* document) {
  pf::Window* dialog = window();
  if (!dialog) return 0;
  // Holds the controller for the whole run, so that it survives even if the caller's reference
  // goes away meanwhile.
  pf::Ref<pf::Object> keep(this);
  (void)pf::Application::shared().runModalForWindow(*dialog);
  // finish has normally done this and hidden the window; repeating both covers a run that ended
  // another way.
  m_textEdits.stop();
  dialog->orderOut(nullptr);
  // Only a library with its window has controllers to take the request.
  if (m_userCancelled || !document || !document->isWindowLoaded()) return 0;
  // The tab view itself is asked which tab is in front, not m_currentTab.
  pf::TabView* tabs = m_tabView.get();
  if (tabs && tabs->indexOfSelectedTabViewItem() == 1) {
    MoveFieldsRequest move;
    // Row 1 is Copy; row 0, or no row, means a move.
    move.copy = m_moveOrCopy.selectedRow() == 1;
    // The source name is looked up in the list that filled its popup, which differs between move
    // and copy. The destination popup is only ever filled from the move list.
    move.source = fieldNamed(move_FromPopup(), move.copy);
    move.destination = fieldNamed(move_ToPopup(), false);
    const long where = m_moveWhere.selectedRow();
    // Rows 1 and 2 are sent as they are; row 0 and the -1 for no row both become 0, insert after.
    move.position = where == 1 || where == 2 ? static_cast<std::int32_t>(where) : 0;
    move.skipEmptySources = isOn(move_DontMoveEmptyCheck());
    // The parameters live on this stack frame and are passed by address, so the notification is
    // sent without deferring.
    HVServices::ParameterVector params = move.Pack();
    (void)document->sendControllerNotification_pParams_bDefer(MoveFieldsRequest::kCode, &params,
                                                              false);
    return 0;
  }
  ChangeFieldsRequest change;
  change.field = fieldNamed(change_InFieldPopup(), false);
  const long where = m_changeWhere.selectedRow();
  // Rows 1 to 4 are the operation codes themselves; row 0 and -1 give 0, insert after.
  change.operation = where >= 1 && where <= 4 ? static_cast<std::int32_t>(where) : 0;
  change.textCase = static_cast<Ovalith::TextCases>(m_case);
  change.spaceBefore = isOn(change_SpaceBeforeCheck());
  change.spaceAfter = isOn(change_SpaceAfterCheck());
  // An empty text view gives an empty styled string, so the request carries a text object in
  // either case.
  change.text = std::make_unique<CStyledString>(
      m_textView && m_textView->textStorage().length() > 0
          ? styledStringFromAttributedString(&m_textView->textStorage(), nullptr)
          : CStyledString());
  // The text belongs to the receiver from here on.
  HVServices::ParameterVector params = change.Pack();
  (void)document->sendControllerNotification_pParams_bDefer(ChangeFieldsRequest::kCode, &params,
                                                            false);
  return 0;
}

void OZChangeMoveFieldsController::awakeFromNib() {
  initDialogItems();
}

// Brings the loaded controls to their starting state: popups filled, tab and style buttons shown,
// OK off and the text view ready for typing.
void OZChangeMoveFieldsController::initDialogItems() {
  // False loads the move list, in line with the Move button that registerNibs selects at the
  // start.
  for (pf::PopUpButton* popup : {move_FromPopup(), move_ToPopup(), change_InFieldPopup()})
    if (popup) (void)LoadChangeMoveFieldsIntoPopup(*popup, 0, false);
  loadInsertSpecialMenu();
  loadChangeCasePopup();
  if (pf::TabView* tabs = m_tabView.get()) {
    tabs->selectTabViewItemAtIndex(static_cast<std::size_t>(m_currentTab));
    if (pf::SegmentedControl* bar = m_tabBar.get()) bar->setSelectedSegment(m_currentTab);
  }
  // Plain is a flag of its own and not just the lack of others, so it is set by hand after the
  // reset.
  m_activeStyles = {};
  m_activeStyles[kPlain] = true;
  showStyles();
  // OK waits until enable_okbutton finds a complete set of choices.
  if (pf::Button* ok = okButton()) ok->setEnabled(false);
  if (m_textView) {
    pf::AttributedString::Attributes typing = m_textView->typingAttributes();
    // Gives text typed into the empty view the general display font, since there is no character
    // yet to take a font from.
    typing[pf::FontAttributeName] = pf::Value(generalDisplayFont());
    m_textView->setTypingAttributes(typing);
    if (pf::Window* w = window()) (void)w->makeFirstResponder(m_textView.get());
    // The test avoids a second registration if this runs again. The callbacks hold a bare pointer
    // to this controller, so watching has to stop before it goes; finish and doModal see to that.
    if (!m_textEdits.watching())
      m_textEdits.watch(
          m_textView.get(), [this](const pf::Notification& n) { textDidChange(n); },
          [this](const pf::Notification& n) { textViewDidChangeSelection(n); });
  }
}

// Item 0 is only the popup's title. onInsertSpecial relies on this order: 1 is the tab, 2 the
// carriage return.
void OZChangeMoveFieldsController::loadInsertSpecialMenu() {
  pf::PopUpButton* special = insertSpecial();
  if (!special) return;
  special->removeAllItems();
  for (const char* item : {"Insert Special", "Tab", "Carriage return"})
    special->addItemWithTitle(Common::localized(item));
}

void OZChangeMoveFieldsController::loadChangeCasePopup() {
  pf::PopUpButton* cases = change_CasePopup();
  if (!cases) return;
  cases->removeAllItems();
  for (const CaseItem& item : kCaseItems)
    cases->addItemWithTitle(pf::String(item.title));
  // Stays off until the "change case" row is chosen in onChangeWhereMatrixChanged.
  cases->setEnabled(false);
}

// The placeholder is recognised by its title, so the test still works after dropPlaceholder has
// removed it and shifted the indexes.
bool OZChangeMoveFieldsController::showsField(const pf::PopUpButton* popup) {
  return popup && popup->titleOfSelectedItem() != pf::String::literal(kSelectAField);
}

// Called after each choice that can make the request complete or incomplete. Each tab has its own
// condition, and m_currentTab picks which applies.
void OZChangeMoveFieldsController::enable_okbutton() {
  pf::Button* ok = okButton();
  if (!ok) return;
  bool enable = false;
  if (m_currentTab != 0) {
    // A field cannot be moved onto itself, so equal titles keep OK off. showsField fails on a null
    // popup, so the titles are read only when both popups exist.
    enable = showsField(move_FromPopup()) && showsField(move_ToPopup()) &&
             move_FromPopup()->titleOfSelectedItem() != move_ToPopup()->titleOfSelectedItem();
  } else {
    // Clearing (3) and changing case (4) need no text. Rows 0 to 2 insert or replace, so with an
    // empty text view they keep OK off.
    const long where = m_changeWhere.selectedRow();
    enable = showsField(change_InFieldPopup()) &&
             (where == 3 || where == 4 || (m_textView && m_textView->textStorage().length() > 0));
  }
  ok->setEnabled(enable);
}

// Falls back from the selected tab's label to the window title, and to an empty string without a
// window.
pf::String OZChangeMoveFieldsController::secretIdentity() {
  pf::TabView* tabs = m_tabView.get();
  if (pf::TabViewItem* item = tabs ? tabs->selectedTabViewItem() : nullptr) return item->label();
  pf::Window* w = window();
  return w ? w->title() : pf::String();
}

// Flips the number instead of reading it from the tab view, so it must be called exactly once for
// each real switch; an extra call would leave m_currentTab naming the wrong tab.
void OZChangeMoveFieldsController::tabView_didSelectTabViewItem(pf::TabView&, pf::TabViewItem*) {
  m_currentTab = m_currentTab == 0 ? 1 : 0;
  enable_okbutton();
}

// Carries the segment bar's choice over to the tab view. The segment index is used directly as the
// tab index.
void OZChangeMoveFieldsController::onTabChosen(pf::Object*) {
  pf::SegmentedControl* bar = m_tabBar.get();
  pf::TabView* tabs = m_tabView.get();
  if (!bar || !tabs) return;
  const long chosen = bar->selectedSegment();
  // Leaves when no segment is chosen or the tab is already in front; without the second test the
  // flip below would happen with no switch.
  if (chosen < 0 || chosen == tabs->indexOfSelectedTabViewItem()) return;
  tabs->selectTabViewItemAtIndex(static_cast<std::size_t>(chosen));
  tabView_didSelectTabViewItem(*tabs, tabs->selectedTabViewItem());
}

// Typing the first character or deleting the last one can change whether OK is allowed.
void OZChangeMoveFieldsController::textDidChange(const pf::Notification&) {
  enable_okbutton();
}

// Takes the "select a field" item out of a popup once a real field is chosen, so the user cannot
// go back to it. Nothing happens while the placeholder is still selected or when it has already
// been removed.
void OZChangeMoveFieldsController::dropPlaceholder(pf::PopUpButton* popup) {
  if (!popup || popup->numberOfItems() == 0) return;
  if (popup->itemTitleAtIndex(0) != pf::String::literal(kSelectAField)) return;
  if (popup->indexOfSelectedItem() == 0) return;
  // The title is kept because removing item 0 moves the rest up by one: a field at index 5 is then
  // at 4.
  const pf::String chosen = popup->titleOfSelectedItem();
  popup->removeItemAtIndex(0);
  (void)popup->selectItemWithTitle(chosen);
}

// The placeholder goes first and OK is judged afterwards, as in the two handlers for the move
// popups.
void OZChangeMoveFieldsController::onChangeField(pf::Object*) {
  dropPlaceholder(change_InFieldPopup());
  enable_okbutton();
}

void OZChangeMoveFieldsController::onMoveFieldFrom(pf::Object*) {
  dropPlaceholder(move_FromPopup());
  enable_okbutton();
}

void OZChangeMoveFieldsController::onMoveFieldTo(pf::Object*) {
  dropPlaceholder(move_ToPopup());
  enable_okbutton();
}

// Makes the clicked radio button the only one on, then enables just the controls that its row
// uses. A sender outside the group leaves the selection alone and only applies the current row
// again.
void OZChangeMoveFieldsController::onChangeWhereMatrixChanged(pf::Object* sender) {
  if (const long row = m_changeWhere.rowOfCell(sender); row >= 0)
    m_changeWhere.selectCellAtRow(row);
  const long row = m_changeWhere.selectedRow();
  // Guards the table lookup below, since no selection gives -1.
  if (row < 0 || row > 4) return;
  // Row: space before, space after, text editable, case popup.
  static constexpr bool kRows[5][4] = {{true, false, true, false},
                                       {false, true, true, false},
                                       {false, false, true, false},
                                       {false, false, false, false},
                                       {false, false, false, true}};
  // For example row 1, insert before, allows a space after and text entry but neither a space
  // before nor a case.
  const auto& r = kRows[row];
  if (pf::Button* before = change_SpaceBeforeCheck()) before->setEnabled(r[0]);
  if (pf::Button* after = change_SpaceAfterCheck()) after->setEnabled(r[1]);
  if (m_textView) m_textView->setEditable(r[2]);
  if (pf::PopUpButton* cases = change_CasePopup()) cases->setEnabled(r[3]);
  enable_okbutton();
}

// The check box about empty fields makes sense only for replacing, so it is enabled for row 2
// alone.
void OZChangeMoveFieldsController::onMoveWhereMatrixChanged(pf::Object* sender) {
  if (const long row = m_moveWhere.rowOfCell(sender); row >= 0) m_moveWhere.selectCellAtRow(row);
  const long row = m_moveWhere.selectedRow();
  if (row < 0 || row > 2) return;
  if (pf::Button* dontMove = move_DontMoveEmptyCheck()) dontMove->setEnabled(row == 2);
}

// The bound 5 is the length of kCaseItems and has to change with it. With no selection the
// previous code stays.
void OZChangeMoveFieldsController::onCaseSelctionChanged(pf::Object*) {
  pf::PopUpButton* cases = change_CasePopup();
  const long index = cases ? cases->indexOfSelectedItem() : -1;
  if (index >= 0 && index < 5) m_case = kCaseItems[index].code;
}

// Move and copy offer different source lists, so the From popup is loaded again on a switch. The
// old field is selected again if the new list has it, otherwise the one above it is tried.
void OZChangeMoveFieldsController::onMoveOrCopyChanged(pf::Object* sender) {
  if (const long row = m_moveOrCopy.rowOfCell(sender); row >= 0) m_moveOrCopy.selectCellAtRow(row);
  pf::PopUpButton* from = move_FromPopup();
  if (!from) return;
  const bool copy = m_moveOrCopy.selectedRow() == 1;
  // The source keeps its field when the other list has it too.
  HVServices::FieldID id = -1;
  const long selected = from->indexOfSelectedItem();
  // Both tests are needed: the lookup must report 0 and the id must be a real, positive one.
  bool found = ChangeMoveFieldsIDFromName(from->titleOfSelectedItem(), id, copy) == 0 && id > 0;
  // If the field at index 5 is not in the new list, the title at index 4 is looked up instead.
  // Only this one step back is tried, and index 0 has nothing before it.
  if (!found && selected != 0) {
    id = -1;
    found =
        ChangeMoveFieldsIDFromName(from->itemTitleAtIndex(selected - 1), id, copy) == 0 && id > 0;
  }
  (void)LoadChangeMoveFieldsIntoPopup(*from, found ? id : -1, copy);
  if (!found && selected == 0) return;
  // The reload may bring the placeholder back, so the normal handler removes it again if a field
  // is selected and then sets OK.
  onMoveFieldFrom(from);
}

// Inserts into whichever text view has the focus, and does nothing when the focus is elsewhere.
void OZChangeMoveFieldsController::onInsertSpecial(pf::Object*) {
  pf::PopUpButton* special = insertSpecial();
  pf::Window* w = window();
  if (!special || !w) return;
  // The choice is read before the popup is set back to its title, or it would be lost.
  const long item = special->indexOfSelectedItem();
  special->selectItemAtIndex(0);
  auto* view = dynamic_cast<pf::TextView*>(w->firstResponder());
  if (!view || (item != 1 && item != 2)) return;
  // Uses a carriage return, the same line break that onOKButton puts in the finished text.
  view->insertText(pf::String(item == 1 ? u"\t" : u"\r"));
}

// The cast is there because window() is called from a const method; the window is only compared,
// not changed.
bool OZChangeMoveFieldsController::textHasFocus() const {
  pf::Window* w = const_cast<OZChangeMoveFieldsController*>(this)->window();
  return w && m_textView && w->firstResponder() == m_textView.get();
}

// Makes the buttons match m_activeStyles. The handlers call it last, after every flag has its
// final value.
void OZChangeMoveFieldsController::showStyles() {
  TypingStyleButtons::show(
      {m_boldButton.get(), m_italicButton.get(), m_underlineButton.get(), m_plainButton.get(),
       m_superscriptButton.get(), m_subscriptButton.get()},
      m_activeStyles);
}

// Trait 0 is bold and any other value italic. With a selection the text itself is changed, without
// one only the font for what is typed next.
void OZChangeMoveFieldsController::changeTypingAttribute_beingAdded(int trait, bool added) {
  if (!m_textView) return;
  const unsigned mask = trait == 0 ? (added ? pf::BoldFontMask : pf::UnboldFontMask)
                                   : (added ? pf::ItalicFontMask : pf::UnitalicFontMask);
  auto& fonts = pf::FontManager::shared();
  const pf::Range range = m_textView->selectedRange();
  if (range.length > 0) {
    // The font of the first selected character is the base for the whole range.
    pf::Ref<pf::Font> font = m_textView->textStorage()
                                 .attributeAt(pf::FontAttributeName, range.location)
                                 .objectAs<pf::Font>();
    if (!font) font = generalDisplayFont();
    m_textView->textStorage().addAttribute(
        pf::FontAttributeName, pf::Value(fonts.convertFont_toHaveTrait(font, mask)), range);
    // The storage was changed directly, so the view has to be told for its watchers to hear of it.
    m_textView->didChangeText();
    return;
  }
  pf::AttributedString::Attributes typing = m_textView->typingAttributes();
  pf::Ref<pf::Font> font = fontOf(typing);
  if (!font) font = generalDisplayFont();
  typing[pf::FontAttributeName] = pf::Value(fonts.convertFont_toHaveTrait(font, mask));
  m_textView->setTypingAttributes(typing);
}

// The flag is flipped first, and its new value then decides whether the trait is added or taken
// away.
void OZChangeMoveFieldsController::onBoldButton(pf::Object*) {
  m_activeStyles[kBold] = !m_activeStyles[kBold];
  m_activeStyles[kPlain] = false;
  changeTypingAttribute_beingAdded(0, m_activeStyles[kBold]);
  showStyles();
}

void OZChangeMoveFieldsController::onItalicButton(pf::Object*) {
  m_activeStyles[kItalic] = !m_activeStyles[kItalic];
  m_activeStyles[kPlain] = false;
  changeTypingAttribute_beingAdded(1, m_activeStyles[kItalic]);
  showStyles();
}

// No direction is passed: the text view's own underline command switches it on or off.
void OZChangeMoveFieldsController::onUnderlineButton(pf::Object*) {
  m_activeStyles[kUnderline] = !m_activeStyles[kUnderline];
  m_activeStyles[kPlain] = false;
  if (m_textView) m_textView->underline(this);
  showStyles();
}

// Superscript and subscript exclude each other. An active subscript is first taken back to the
// baseline, so that the new shift does not start from the old one.
void OZChangeMoveFieldsController::onSuperscriptButton(pf::Object*) {
  if (m_activeStyles[kSubscript]) {
    m_activeStyles[kSubscript] = false;
    if (m_textView) m_textView->unscript(this);
  }
  m_activeStyles[kSuperscript] = !m_activeStyles[kSuperscript];
  m_activeStyles[kPlain] = false;
  if (m_textView) {
    if (m_activeStyles[kSuperscript])
      m_textView->superscript(this);
    else
      m_textView->unscript(this);
  }
  showStyles();
}

// Mirror of onSuperscriptButton: an active superscript is undone first, then the subscript flag is
// flipped and applied.
void OZChangeMoveFieldsController::onSubscriptButton(pf::Object*) {
  if (m_activeStyles[kSuperscript]) {
    m_activeStyles[kSuperscript] = false;
    if (m_textView) m_textView->unscript(this);
  }
  m_activeStyles[kSubscript] = !m_activeStyles[kSubscript];
  m_activeStyles[kPlain] = false;
  if (m_textView) {
    if (m_activeStyles[kSubscript])
      m_textView->subscript(this);
    else
      m_textView->unscript(this);
  }
  showStyles();
}

void OZChangeMoveFieldsController::switchOff(Style style) {
  m_activeStyles[style] = false;
}

void OZChangeMoveFieldsController::onPlainTextButton(pf::Object*) {
  // If plain is already on there is nothing to undo, but the buttons are still shown again, since
  // the click may have changed this one's look.
  if (!m_activeStyles[kPlain]) {
    // The flags tell which styles to undo, so they are cleared only after the text is changed.
    // Underline is called only when on, because the call would otherwise add it.
    if (m_activeStyles[kBold]) changeTypingAttribute_beingAdded(0, false);
    if (m_activeStyles[kItalic]) changeTypingAttribute_beingAdded(1, false);
    if (m_activeStyles[kUnderline] && m_textView) m_textView->underline(this);
    if ((m_activeStyles[kSuperscript] || m_activeStyles[kSubscript]) && m_textView)
      m_textView->unscript(this);
    for (Style s : {kBold, kItalic, kUnderline, kSuperscript, kSubscript})
      switchOff(s);
    m_activeStyles[kPlain] = true;
  }
  showStyles();
}

// Works out the style flags afresh from the text around the caret, so the buttons follow the
// cursor. Everything starts as plain, and each style found switches plain off.
void OZChangeMoveFieldsController::textViewDidChangeSelection(const pf::Notification&) {
  if (!m_textView) return;
  m_activeStyles = {};
  m_activeStyles[kPlain] = true;
  const pf::AttributedString& text = m_textView->textStorage();
  pf::Ref<pf::Font> font = fontOf(m_textView->typingAttributes());
  // A bare caret takes the font of the character before it; a selection or an empty view uses the
  // typing font.
  if (text.length() > 0 && m_textView->selectedRange().length == 0) {
    const std::size_t location = m_textView->selectedRange().location;
    // With 5 characters and the caret at 5 this reads index 4. At 0 it reads index 0, as there is
    // nothing before it, and the minimum keeps a location past the end inside the text.
    const std::size_t at = location > 0 ? std::min(location, text.length()) - 1 : 0;
    font = fontOf(text.attributesAt(at));
  }
  m_activeStyles[kBold] = font && font->isBold();
  m_activeStyles[kItalic] = font && font->isItalic();
  if (m_activeStyles[kBold] || m_activeStyles[kItalic]) m_activeStyles[kPlain] = false;
  // Empty text has no character to ask, so underline and script then stay off.
  if (text.length() > 0) {
    const std::size_t location = m_textView->selectedRange().location;
    const std::size_t at = location > 0 ? std::min(location, text.length()) - 1 : 0;
    if (text.attributeAt(pf::UnderlineStyleAttributeName, at).integerValue(0) != 0) {
      m_activeStyles[kUnderline] = true;
      m_activeStyles[kPlain] = false;
    }
    const std::int64_t script = text.attributeAt(pf::SuperscriptAttributeName, at).integerValue(0);
    // 0 is the baseline and 1 superscript; any other value, such as -1, counts as subscript.
    m_activeStyles[kSuperscript] = script == 1;
    m_activeStyles[kSubscript] = script != 0 && script != 1;
    if (script != 0) m_activeStyles[kPlain] = false;
  }
  showStyles();
}

// Watching stops first, so that no text notification reaches the controller while the window
// closes. The code only ends the modal run; doModal decides by m_userCancelled.
void OZChangeMoveFieldsController::finish(long code) {
  m_textEdits.stop();
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModalWithCode(code);
}

void OZChangeMoveFieldsController::onOKButton(pf::Object*) {
  m_userCancelled = false;
  // Line breaks are stored as carriage returns.
  if (m_textView) changeNtoR(m_textView->textStorage());
  finish(1);
}

// m_userCancelled is still true from init, so there is nothing more to set.
void OZChangeMoveFieldsController::onCancelButton(pf::Object*) {
  finish(0);
}

void OZChangeMoveFieldsController::onHelpButton(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}

// Builds the window in code under the nib's name. The order in which rows and tabs are added is
// what the numbers in doModal and the handlers refer to.
void OZChangeMoveFieldsController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<OZChangeMoveFieldsController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 560, 420));
    window->setTitle(Common::localized("Change/Move/Copy Fields"));
    pf::View* content = window->contentView();
    // For the popups and the segment bar, which are not made through DialogButtons and need their
    // target and action set by hand.
    const auto target = [&owner](pf::Control& control, const char* action) {
      control.setTarget(&owner);
      control.setAction(pf::Selector(action));
    };
    auto label = [&](pf::View& in, pf::Rect frame, const char* text) {
      auto l = nib.make<pf::TextField>(frame, Common::localized(text));
      l->setEditable(false);
      l->setSelectable(false);
      in.addSubview(l);
    };
    using Common::localized;
    using T = pf::ButtonType;
    const DialogButtons button(nib, owner, content);
    auto bar = nib.make<pf::SegmentedControl>(pf::Rect(150, 380, 260, 24));
    // The segments must stand in the same order as the tabs added below.
    bar->setSegmentCount(2);
    bar->setLabel(Common::localized("Change Fields"), 0);
    bar->setLabel(Common::localized("Move or Copy Fields"), 1);
    target(*bar, "onTabChosen:");
    auto tabs = nib.make<pf::TabView>(pf::Rect(10, 56, 540, 316));

    // The change tab.
    auto changeView = nib.make<pf::View>(pf::Rect(0, 0, 540, 316));
    label(*changeView, pf::Rect(10, 284, 40, 20), "In");
    auto inField = nib.make<pf::PopUpButton>(pf::Rect(50, 280, 220, 26));
    target(*inField, "onChangeField:");
    changeView->addSubview(inField);
    // The order fixes the row numbers used by kRows, enable_okbutton and the request's operation.
    const char* changeRows[] = {"Insert after field's text", "Insert before field's text",
                                "Replace whole field with", "Clear field",
                                "Change case of field to"};
    const DialogButtons onChange = button.placedIn(*changeView);
    std::vector<pf::Ref<pf::Button>> changeCells;
    // The rows go down in steps of 26: 246, 220, 194, 168 and 142. The two space boxes sit beside
    // rows 0 and 1, and the case popup beside row 4.
    for (int r = 0; r < 5; ++r)
      changeCells.push_back(onChange.ofType(T::Radio)(pf::Rect(10, 246 - 26 * r, 240, 20),
                                                      localized(changeRows[r]),
                                                      "onChangeWhereMatrixChanged:"));
    const DialogButtons changeCheck = onChange.ofType(T::Switch);
    // The action is empty because nothing reacts to a click; doModal reads the state at the end.
    auto spaceBefore =
        changeCheck(pf::Rect(270, 246, 240, 20), localized("Include space before"), "");
    auto spaceAfter =
        changeCheck(pf::Rect(270, 220, 240, 20), localized("Include space after"), "");
    auto cases = nib.make<pf::PopUpButton>(pf::Rect(270, 138, 220, 26));
    target(*cases, "onCaseSelctionChanged:");
    changeView->addSubview(cases);
    const DialogButtons toggle = onChange.ofType(T::Toggle).inRow(100, 22, 30);
    auto bold = toggle(10, localized("B"), "onBoldButton:");
    auto italic = toggle(44, localized("I"), "onItalicButton:");
    auto underline = toggle(78, localized("U"), "onUnderlineButton:");
    auto plain = toggle(112, 50, localized("Plain"), "onPlainTextButton:");
    auto superscript = toggle(166, 40, localized("A²"), "onSuperscriptButton:");
    auto subscript = toggle(210, 40, localized("A₂"), "onSubscriptButton:");
    auto special = nib.make<pf::PopUpButton>(pf::Rect(380, 100, 140, 22), true);
    target(*special, "onInsertSpecial:");
    changeView->addSubview(special);
    auto text = nib.make<pf::TextView>(pf::Rect(10, 10, 510, 84));
    text->setIdentifier("changeFieldsText");
    changeView->addSubview(text);
    auto changeItem = pf::make<pf::TabViewItem>("change", changeView);
    changeItem->setLabel(Common::localized("Change Fields"));

    // The move tab.
    auto moveView = nib.make<pf::View>(pf::Rect(0, 0, 540, 316));
    label(*moveView, pf::Rect(10, 284, 60, 20), "From");
    auto from = nib.make<pf::PopUpButton>(pf::Rect(70, 280, 200, 26));
    target(*from, "onMoveFieldFrom:");
    label(*moveView, pf::Rect(280, 284, 30, 20), "To");
    auto to = nib.make<pf::PopUpButton>(pf::Rect(310, 280, 200, 26));
    target(*to, "onMoveFieldTo:");
    moveView->addSubviews({from, to});
    // As on the other tab, the position in this list is the number that goes into the request.
    const char* moveRows[] = {"Insert after field's text", "Insert before field's text",
                              "Replace whole field"};
    const DialogButtons onMove = button.placedIn(*moveView);
    const DialogButtons moveRadio = onMove.ofType(T::Radio);
    std::vector<pf::Ref<pf::Button>> moveCells;
    for (int r = 0; r < 3; ++r)
      moveCells.push_back(moveRadio(pf::Rect(10, 230 - 26 * r, 240, 20), localized(moveRows[r]),
                                    "onMoveWhereMatrixChanged:"));
    // Its height of 178 is that of row 2 (230 - 52), the only row that enables it.
    auto dontMove = onMove.ofType(T::Switch)(pf::Rect(270, 178, 260, 20),
                                             localized("Don't replace with empty fields"), "");
    std::vector<pf::Ref<pf::Button>> moveOrCopyCells;
    // Move is row 0 and Copy row 1, as onMoveOrCopyChanged and doModal expect.
    moveOrCopyCells.push_back(
        moveRadio(pf::Rect(10, 120, 120, 20), localized("Move"), "onMoveOrCopyChanged:"));
    moveOrCopyCells.push_back(
        moveRadio(pf::Rect(140, 120, 120, 20), localized("Copy"), "onMoveOrCopyChanged:"));
    auto moveItem = pf::make<pf::TabViewItem>("move", moveView);
    moveItem->setLabel(Common::localized("Move or Copy Fields"));
    // The change tab gets index 0 and the move tab index 1, the value doModal tests for.
    tabs->addTabViewItem(changeItem);
    tabs->addTabViewItem(moveItem);
    content->addSubviews({bar, tabs});

    (void)button(pf::Rect(20, 12, 80, 28), localized("Help"), "onHelpButton:");
    (void)button(pf::Rect(340, 12, 100, 28), localized("Cancel"), "onCancelButton:");
    auto ok = button(pf::Rect(450, 12, 100, 28), localized("OK"), "onOKButton:");
    // Hands the finished controls to the controller and selects row 0 in each radio group.
    nib.connect([&owner, window, bar, tabs, inField, changeCells, spaceBefore, spaceAfter, cases,
                 bold, italic, underline, plain, superscript, subscript, special, text, from, to,
                 moveCells, dontMove, moveOrCopyCells, ok] {
      owner.setWindow(window);
      owner.m_tabBar = bar;
      owner.m_tabView = tabs;
      owner.m_inFieldPopup = inField;
      owner.m_changeWhere.setCells(changeCells);
      owner.m_changeWhere.selectCellAtRow(0);
      owner.m_spaceBefore = spaceBefore;
      owner.m_spaceAfter = spaceAfter;
      // Selecting a row in code runs no handler, so the state that belongs to row 0 is set here:
      // no space after for an insert after the field.
      spaceAfter->setEnabled(false);
      owner.m_casePopup = cases;
      owner.m_boldButton = bold;
      owner.m_italicButton = italic;
      owner.m_underlineButton = underline;
      owner.m_plainButton = plain;
      owner.m_superscriptButton = superscript;
      owner.m_subscriptButton = subscript;
      owner.m_insertSpecial = special;
      owner.m_textView = text;
      owner.m_fromPopup = from;
      owner.m_toPopup = to;
      owner.m_moveWhere.setCells(moveCells);
      owner.m_moveWhere.selectCellAtRow(0);
      owner.m_dontMoveEmpty = dontMove;
      // Off for the same reason, as row 0 inserts and does not replace.
      dontMove->setEnabled(false);
      owner.m_moveOrCopy.setCells(moveOrCopyCells);
      owner.m_moveOrCopy.selectCellAtRow(0);
      owner.m_okButton = ok;
    });
    return true;
  });
}

const pf::MethodTable& OZChangeMoveFieldsController::classMethods() {
  using C = OZChangeMoveFieldsController;
  // Each name has to match, letter for letter, the action string used in registerNibs, including
  // "onCaseSelctionChanged:".
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onChangeField:", &C::onChangeField)
                            .action("onMoveFieldFrom:", &C::onMoveFieldFrom)
                            .action("onMoveFieldTo:", &C::onMoveFieldTo)
                            .action("onInsertSpecial:", &C::onInsertSpecial)
                            .action("onChangeWhereMatrixChanged:", &C::onChangeWhereMatrixChanged)
                            .action("onMoveWhereMatrixChanged:", &C::onMoveWhereMatrixChanged)
                            .action("onMoveOrCopyChanged:", &C::onMoveOrCopyChanged)
                            .action("onCaseSelctionChanged:", &C::onCaseSelctionChanged)
                            .action("onTabChosen:", &C::onTabChosen)
                            .action("onOKButton:", &C::onOKButton)
                            .action("onCancelButton:", &C::onCancelButton)
                            .action("onHelpButton:", &C::onHelpButton)
                            .action("onBoldButton:", &C::onBoldButton)
                            .action("onItalicButton:", &C::onItalicButton)
                            .action("onUnderlineButton:", &C::onUnderlineButton)
                            .action("onPlainTextButton:", &C::onPlainTextButton)
                            .action("onSuperscriptButton:", &C::onSuperscriptButton)
                            .action("onSubscriptButton:", &C::onSubscriptButton);
  return t;
}

const pf::MethodTable& OZChangeMoveFieldsController::methods() const {
  return classMethods();
}
