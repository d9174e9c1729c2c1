/*
 * Builds the editable rows of template text: a text view whose pasteboard work goes through plain
 * text, a context menu adapted to it, and small caps kept as a text attribute. Each pasteboard
 * operation asks an optional delegate first and does its own work only when the delegate declines;
 * copy, cut and paste run through those same operations. Toggling small caps changes attributes
 * and leaves the characters alone, and the glyph generator upper-cases a temporary copy of the
 * text when glyphs are made. The table addresses rows by index and remembers a chosen row for the
 * times when none has the focus.
 */
#include "app/styles/Window/RefTemplateTable.h"

#include <algorithm>
#include <cwctype>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/FocusBrodcastingTV.h"
#include "app/styles/Window/MoVisibleLayoutManager.h"
#include "app/styles/Window/StyleEditorPage.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/Window.h"

pf::Ref<pf::View> RefTemplateField::makeContentViewWithFrame(pf::Rect frame) {
  auto text = FontBroadcastingTV::create<CopyPasteDeferringTV>(frame);
  auto layout = pf::make<MoVisibleLayoutManager>();
  text->replaceLayoutManager(layout);
  text->setEditable(true);
  text->setAllowsUndo(true);
  // The observer's closure holds the row weakly, so the registration doesn't keep the row alive,
  // and a notification that arrives after the row is gone does nothing.
  pf::Weak<RefTemplateField> self(this);
  pf::NotificationCenter::defaultCenter().addObserver(this, pf::TextView::TextDidChangeNotification,
                                                      pf::Value(pf::Ref<pf::Object>(text)),
                                                      [self](const pf::Notification& n) {
                                                        if (auto row = self.lock())
                                                          row->textChanged(n);
                                                      });
  addContextualMenuItems(*text);
  layout->setGlyphGenerator(pf::make<RefTemplateGlyphGenerator>());
  return text;
}

// Safe to repeat on the same view: after the first pass no item has the action "paste:" and the
// Font submenu already holds Small Caps, so a second pass changes nothing. The menu built for a
// view without one starts with the ordinary Paste and Outline items, so that the conversion below
// serves both a fresh menu and an existing one.
void RefTemplateField::addContextualMenuItems(CopyPasteDeferringTV& text) {
  if (!text.menu()) {
    auto menu = pf::make<pf::Menu>();
    menu->addItemWithTitle(Common::localized("Cut"), pf::Selector("cut:"));
    menu->addItemWithTitle(Common::localized("Copy"), pf::Selector("copy:"));
    menu->addItemWithTitle(Common::localized("Paste"), pf::Selector("paste:"));
    auto fonts = pf::make<pf::Menu>(Common::localized("Font"));
    fonts->addItemWithTitle(Common::localized("Outline"), pf::Selector("outline:"));
    menu->addItemWithTitle(Common::localized("Font"))->setSubmenu(fonts);
    text.setMenu(menu);
  }
  pf::Menu& menu = *text.menu();
  // Pasting into a template never brings foreign styles.
  for (const pf::Ref<pf::MenuItem>& item : menu.items())
    if (item->action() == pf::Selector("paste:"))
      item->setAction(pf::Selector("pasteAsPlainText:"));
  pf::MenuItem* font = menu.itemWithTitle(Common::localized("Font"));
  pf::Menu* fonts = font ? font->submenu() : nullptr;
  // Without a Font submenu there is nothing to convert, but the Paste item has been redirected by
  // then.
  if (!fonts || fonts->itemWithTitle(Common::localized("Small Caps"))) return;
  // The item is looked up by its action, so its title doesn't matter. Its key equivalent is
  // cleared because the shortcut for outline would otherwise trigger small caps.
  for (const pf::Ref<pf::MenuItem>& item : fonts->items())
    if (item->action() == pf::Selector("outline:")) {
      item->setTitle(Common::localized("Small Caps"));
      item->setAction(pf::Selector("smallcaps:"));
      item->setKeyEquivalent(u"");
      break;
    }
}

// The base class handles the focus first, so observers of the notification run after its work is
// done.
void RefTemplateField::subviewBecameFR() {
  TitledTextView::subviewBecameFR();
  pf::NotificationCenter::defaultCenter().post(kSelectionChanged,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

void RefTemplateField::textChanged(const pf::Notification&) {
  StyleEditorPage::MarkEdited(*this);
}

void RefTemplateField::setPasteboardDelegate(pf::Object* delegate) {
  if (auto* text = dynamic_cast<CopyPasteDeferringTV*>(textContents()))
    text->setPasteboardDelegate(delegate);
}

pf::Object* RefTemplateField::pasteboardDelegate() const {
  auto* text = dynamic_cast<CopyPasteDeferringTV*>(textContents());
  return text ? text->pasteboardDelegate() : nullptr;
}

// Resolved anew for each operation. The result is null when no delegate was set, when it has been
// destroyed, or when the object doesn't implement TemplatePasteboardDelegate; callers then go
// straight to their own work.
TemplatePasteboardDelegate* CopyPasteDeferringTV::deferTo() const {
  return dynamic_cast<TemplatePasteboardDelegate*>(m_pasteboardDelegate.get());
}

std::optional<std::string>
CopyPasteDeferringTV::preferredPasteboardTypeFromArray_restrictedToTypesFromArray(
    const std::vector<std::string>& types, const std::vector<std::string>& allowed) {
  // The delegate's choice is returned as it is, without checking it against the offered or allowed
  // types.
  if (TemplatePasteboardDelegate* d = deferTo())
    if (std::optional<std::string> type =
            d->preferredPasteboardTypeFromArray_restrictedToTypesFromArray(types, allowed))
      return type;
  // Plain text is the one type a template reads.
  const std::string& plain = pf::Pasteboard::kStringType;
  const bool offered = std::find(types.begin(), types.end(), plain) != types.end();
  // An empty list of allowed types means no restriction. With plain text on offer, an empty list
  // yields plain text, while a list naming only other types yields no value.
  const bool permitted =
      allowed.empty() || std::find(allowed.begin(), allowed.end(), plain) != allowed.end();
  return offered && permitted ? std::optional<std::string>(plain) : std::nullopt;
}

// A delegate that declines here is asked once more, through the typed read, before the view reads
// plain text itself.
bool CopyPasteDeferringTV::readSelectionFromPasteboard(pf::Pasteboard& pasteboard) {
  if (TemplatePasteboardDelegate* d = deferTo())
    if (d->readSelectionFromPasteboard(pasteboard)) return true;
  return readSelectionFromPasteboard_type(pasteboard, pf::Pasteboard::kStringType);
}

// The delegate is asked before the type and editability checks, so those bind only the view's own
// reading. A wrong type, a view that can't be edited, a missing string or invalid UTF-8 each
// return false before the text is touched.
bool CopyPasteDeferringTV::readSelectionFromPasteboard_type(pf::Pasteboard& pasteboard,
                                                            const std::string& type) {
  if (TemplatePasteboardDelegate* d = deferTo())
    if (d->readSelectionFromPasteboard_type(pasteboard, type)) return true;
  if (type != pf::Pasteboard::kStringType || !isEditable()) return false;
  std::optional<std::string> text = pasteboard.stringForType(type);
  if (!text) return false;
  std::optional<pf::String> typed = pf::String::fromUtf8(*text);
  if (!typed) return false;
  // As typed: the typing attributes, none of the source's styles.
  insertText(*typed);
  return true;
}

// Doesn't declare types on the pasteboard; the variant taking a list does so before it calls this
// one. An empty selection returns false and writes nothing.
bool CopyPasteDeferringTV::writeSelectionToPasteboard_type(pf::Pasteboard& pasteboard,
                                                           const std::string& type) {
  if (TemplatePasteboardDelegate* d = deferTo())
    if (d->writeSelectionToPasteboard_type(pasteboard, type)) return true;
  if (type != pf::Pasteboard::kStringType || selectedRange().length == 0) return false;
  const pf::String selected =
      textStorage().string().substring(selectedRange().location, selectedRange().length);
  return pasteboard.setString(selected.displayUtf8(), type);
}

bool CopyPasteDeferringTV::writeSelectionToPasteboard_types(pf::Pasteboard& pasteboard,
                                                            const std::vector<std::string>& types) {
  if (TemplatePasteboardDelegate* d = deferTo())
    if (d->writeSelectionToPasteboard_types(pasteboard, types)) return true;
  if (std::find(types.begin(), types.end(), pf::Pasteboard::kStringType) == types.end())
    return false;
  // Checked before the types are declared, because declaring them replaces what the pasteboard
  // holds: a copy with nothing selected must leave the earlier contents in place.
  if (selectedRange().length == 0) return false;
  pasteboard.declareTypes({pf::Pasteboard::kStringType}, nullptr);
  return writeSelectionToPasteboard_type(pasteboard, pf::Pasteboard::kStringType);
}

// An empty type means that no data goes in that direction, so it is no obstacle by itself, but two
// empty types give null. For example, sending plain text with three characters selected and
// returning nothing gives this view; the same request with no selection gives null.
pf::Object* CopyPasteDeferringTV::validRequestorForSendType_returnType(
    const std::string& sendType, const std::string& returnType) {
  if (TemplatePasteboardDelegate* d = deferTo())
    if (pf::Object* requestor = d->validRequestorForSendType_returnType(sendType, returnType))
      return requestor;
  const std::string& plain = pf::Pasteboard::kStringType;
  const bool sends = sendType.empty() || (sendType == plain && selectedRange().length > 0);
  const bool takes = returnType.empty() || (returnType == plain && isEditable());
  return sends && takes && !(sendType.empty() && returnType.empty()) ? this : nullptr;
}

void CopyPasteDeferringTV::copy(pf::Object*) {
  (void)writeSelectionToPasteboard_types(*pf::Pasteboard::general(), {pf::Pasteboard::kStringType});
}

void CopyPasteDeferringTV::cut(pf::Object*) {
  if (!isEditable() || selectedRange().length == 0) return;
  // The selection is removed only after a successful write, so a failed cut loses no text. A
  // delegate that reports the write as handled counts as success.
  if (writeSelectionToPasteboard_types(*pf::Pasteboard::general(), {pf::Pasteboard::kStringType}))
    insertText(pf::String());
}

void CopyPasteDeferringTV::paste(pf::Object*) {
  (void)readSelectionFromPasteboard(*pf::Pasteboard::general());
}

// The event is ignored: the menu is the same wherever the click lands.
pf::Ref<pf::Menu> CopyPasteDeferringTV::menuForEvent(const pf::Event&) {
  return m_menu;
}

// A missing attribute, a value that isn't an integer, or an integer other than 1 counts as off.
bool CopyPasteDeferringTV::smallCapsTypingAttributeValue() const {
  auto it = typingAttributes().find(OZSmallCapsAttributeName);
  if (it == typingAttributes().end()) return false;
  return it->second.isInteger() && it->second.integerValue() == 1;
}

// The direction comes from the typing attributes, not from the selection, so a mixed selection
// ends up uniform. If typing is off and only the "a" of a selected "ab" has small caps, both
// letters get it; the next call finds typing on and removes it from both.
void CopyPasteDeferringTV::smallcaps(pf::Object*) {
  const SmallCapsAttributeHandler handler(!smallCapsTypingAttributeValue());
  const pf::Range selection = selectedRange();
  // The replacement offered is the selected text itself, since only attributes change. If the
  // change is refused, the stored text stays as it was, but the typing attributes below are still
  // toggled.
  if (selection.length > 0 && isEditable() &&
      shouldChangeTextInRange_replacementString(
          selection, textStorage().string().substring(selection.location, selection.length))) {
    // Runs are gathered first and applied afterwards, because changing attributes during the
    // enumeration would alter the very runs being walked.
    std::vector<std::pair<pf::Range, pf::AttributedString::Attributes>> runs;
    textStorage().enumerateAttributes(
        selection, [&](const pf::AttributedString::Attributes& a, pf::Range r, bool&) {
          runs.emplace_back(r, handler.convertAttributes(a));
        });
    textStorage().beginEditing();
    // Each run gets its full converted set, not just the small caps entry, so that its other
    // attributes survive.
    for (const auto& [range, attributes] : runs)
      textStorage().setAttributes(attributes, range);
    textStorage().endEditing();
    didChangeText();
  }
  // Also reached with an empty selection, where it is the whole effect: the next typed characters
  // follow the new setting.
  setTypingAttributes(handler.convertAttributes(typingAttributes()));
}

// Validation also refreshes the check mark of the Small Caps item from the typing attributes.
// Every item is reported as enabled.
bool CopyPasteDeferringTV::validateMenuItem(pf::MenuItem& item) {
  if (item.action() == pf::Selector("smallcaps:")) {
    item.setState(smallCapsTypingAttributeValue() ? 1 : 0);
    return true;
  }
  return true;
}

// Binds the selector names used by the context menu to the member functions, on top of the text
// view's own table. The table is built once, on the first call, and shared by all instances.
const pf::MethodTable& CopyPasteDeferringTV::methods() const {
  static const auto t = pf::MethodTable::of<CopyPasteDeferringTV>(pf::TextView::classMethods())
                            .action("print:", &CopyPasteDeferringTV::print)
                            .action("copy:", &CopyPasteDeferringTV::copy)
                            .action("cut:", &CopyPasteDeferringTV::cut)
                            .action("paste:", &CopyPasteDeferringTV::paste)
                            .action("pasteAsPlainText:", &CopyPasteDeferringTV::pasteAsPlainText)
                            .action("smallcaps:", &CopyPasteDeferringTV::smallcaps)
                            .method("validateMenuItem:", &CopyPasteDeferringTV::validateMenuItem);
  return t;
}

// The delegate functions below cast rows to RefTemplateField, so the rows have to be created as
// that type.
pf::Ref<TitledTextView> RefTemplateTable::createCellViewWithFrame(pf::Rect frame) {
  return TitledTextView::create<RefTemplateField>(frame);
}

void RefTemplateTable::insert_into(const pf::String& text, std::int32_t row) {
  if (row < 0 || row >= countRows()) return;
  if (pf::TextView* view = getTextViewForRow(row)) view->insertText(text);
}

void RefTemplateTable::setPBDelegate_forRow(pf::Object* delegate, std::int32_t row) {
  if (auto* field = dynamic_cast<RefTemplateField*>(rowAt(row)))
    field->setPasteboardDelegate(delegate);
}

pf::Object* RefTemplateTable::pBDelegateForRow(std::int32_t row) const {
  auto* field = dynamic_cast<RefTemplateField*>(rowAt(row));
  return field ? field->pasteboardDelegate() : nullptr;
}

void RefTemplateTable::setReadOnly_forRow(bool readOnly, std::int32_t row) {
  if (TitledTextView* r = rowAt(row)) r->setReadOnly(readOnly);
}

// Focus wins. Otherwise the remembered row is used while its index still exists: with 4 remembered
// and three rows left, the answer comes from lastSelectedRow instead.
std::int32_t RefTemplateTable::chosenRow() const {
  const std::int64_t focused = selectedRow();
  if (focused >= 0) return static_cast<std::int32_t>(focused);
  if (m_chosen >= 0 && m_chosen < countRows()) return m_chosen;
  return lastSelectedRow();
}

void RefTemplateTable::chooseRow(std::int32_t row) {
  if (row < 0 || row >= countRows()) return;
  // Stored before any attempt to move the focus, because a table outside a window can't take it;
  // chosenRow then still reports this row as long as no row has the focus.
  m_chosen = row;
  if (window() && selectedRow() != row) selectRow(row);
}

// Deleting shifts the rows that follow, so a remembered index could name a different row: with 2
// remembered, deleting row 0 would make it mean the former row 3. It is forgotten whichever row
// goes.
void RefTemplateTable::deleteRow(std::int32_t row) {
  TiledMultiviewColumn::deleteRow(row);
  m_chosen = -1;
}

void RefTemplateTable::deleteAllRows() {
  TiledMultiviewColumn::deleteAllRows();
  m_chosen = -1;
}

// Works on a copy and keeps the other attributes. Turning small caps off removes the key instead
// of storing 0, so the run looks as if it had never been set. Applying the same handler twice
// gives the same result as once.
pf::AttributedString::Attributes SmallCapsAttributeHandler::convertAttributes(
    const pf::AttributedString::Attributes& attributes) const {
  pf::AttributedString::Attributes out = attributes;
  if (_bApplySmallCaps)
    out[OZSmallCapsAttributeName] = pf::Value(std::int64_t(1));
  else
    out.erase(OZSmallCapsAttributeName);
  return out;
}

namespace {

// Characters whose upper case is more than one character.
bool UpperCaseGrows(char16_t c) {
  // Compared as single UTF-16 units. For example 0x00DF, the sharp s, becomes "SS", two characters
  // for one.
  return c == 0x00DF || c == 0x0149 || c == 0x01F0 || c == 0x0390 || c == 0x03B0 || c == 0x0587 ||
         (c >= 0x1E96 && c <= 0x1E9A) || (c >= 0xFB00 && c <= 0xFB06) ||
         (c >= 0xFB13 && c <= 0xFB17);
}

}  // namespace

// Keeps the length of the text, so a character index means the same place in the copy and in the
// stored text. The walk goes run by run: in a text of 10 characters with small caps on 3 to 6, the
// position moves from 0 to 3, 7 and 10, and only the middle run is changed.
pf::Ref<pf::AttributedString> RefTemplateGlyphGenerator::makeModifiedAttrString(
    const pf::AttributedString& text) {
  pf::Ref<pf::AttributedString> copy;
  std::size_t at = 0;
  while (at < text.length()) {
    pf::Range run;
    const pf::Value value = text.attributeAt(OZSmallCapsAttributeName, at, &run);
    // An empty run wouldn't advance the position, and the loop would never end.
    if (run.length == 0) break;
    if (value.integerValue() != 0) {
      // The copy is made at the first small caps run, so text without any costs no copy and
      // returns null.
      if (!copy) {
        copy = pf::make<pf::AttributedString>();
        copy->setAttributedString(text);
      }
      std::u16string upper = text.string().units().substr(run.location, run.length);
      for (char16_t& c : upper) {
        // One such character gives up the whole text, including runs already upper-cased in the
        // copy.
        if (UpperCaseGrows(c)) return nullptr;
        c = static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
      }
      // Attributes are read from the original text and only the copy is edited, so the replacement
      // can't disturb the walk.
      copy->replaceCharacters(run, pf::String(upper));
    }
    at = run.end();
  }
  return copy;
}

// Without a modified text the platform generates straight into the real storage. Otherwise this
// object is passed as the storage: the platform reads the upper-cased text from
// attributedString(), and its calls to insert glyphs and set attributes come back here and are
// forwarded. The index pointers pass through untouched, which works because both texts have the
// same length.
void RefTemplateGlyphGenerator::
    generateGlyphsForGlyphStorage_desiredNumberOfCharacters_glyphIndex_characterIndex(
        pf::GlyphStorage& storage, std::size_t count, std::size_t* glyphIndex,
        std::size_t* characterIndex) {
  pf::Ref<pf::AttributedString> modified = makeModifiedAttrString(storage.attributedString());
  if (!modified) {
    pf::GlyphGenerator::
        generateGlyphsForGlyphStorage_desiredNumberOfCharacters_glyphIndex_characterIndex(
            storage, count, glyphIndex, characterIndex);
    return;
  }
  // Both members must be set before the call below, since the platform's generation calls back
  // into this object while it runs.
  _modifiedAttrStr = std::move(modified);
  _destination = &storage;
  pf::GlyphGenerator::
      generateGlyphsForGlyphStorage_desiredNumberOfCharacters_glyphIndex_characterIndex(
          *this, count, glyphIndex, characterIndex);
  // The destination belongs to the caller and is only borrowed for this call, so the pointer is
  // dropped at once; later callbacks are then ignored.
  _destination = nullptr;
  _modifiedAttrStr = nullptr;
}

// Indexes are forwarded without translation: the glyphs come from the upper-cased copy, but the
// character index holds for the stored text too.
void RefTemplateGlyphGenerator::insertGlyphs_length_forStartingGlyphAtIndex_characterIndex(
    const pf::Glyph* glyphs, std::size_t length, std::size_t glyphIndex,
    std::size_t characterIndex) {
  if (_destination)
    _destination->insertGlyphs_length_forStartingGlyphAtIndex_characterIndex(
        glyphs, length, glyphIndex, characterIndex);
}

void RefTemplateGlyphGenerator::setIntAttribute_value_forGlyphAtIndex(int attribute, int value,
                                                                      std::size_t glyphIndex) {
  if (_destination)
    _destination->setIntAttribute_value_forGlyphAtIndex(attribute, value, glyphIndex);
}

// Passes on the real storage's options, so generation through this object follows the same
// settings as direct generation; outside generation the answer is 0.
unsigned RefTemplateGlyphGenerator::layoutOptions() const {
  return _destination ? _destination->layoutOptions() : 0;
}
