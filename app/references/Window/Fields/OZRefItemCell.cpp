/*
 * Runs one row of the field table: it builds the editor of the value, turns the editor's text
 * notices into the row's change flag, and reposts its jump notices with the row as object, so that
 * the table can find the sender among its rows. Making the contents view registers the observers;
 * the destructor drops them. Setting the change flag also clears the search marks, while clearing
 * the flag leaves them to the caller. Before a row is reused, prepareToBeCached resets its text
 * and flags, but not the search terms.
 */
#include "app/references/Window/Fields/OZRefItemCell.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/core/Window/OZColorExtensions.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace {

// One submenu item. A null action gives the item an empty selector, as the placeholder under Open
// Term Lists has.
struct CellMenuEntry {
  const char* key;
  const char* action;
};
// A top-level item. Its localized key is also what tells whether the menu has the item already, so
// two groups must not share a title.
struct CellMenuGroup {
  const char* key;
  const char* action;  // null for a submenu
  std::vector<CellMenuEntry> items;
};

// The items every field editor's context menu ends with; their actions go up the responder
// chain to the table, the reference window or the library.
const std::vector<CellMenuGroup>& cellMenuGroups() {
  static const std::vector<CellMenuGroup> groups = {
      {"Select All", "selectAll:", {}},
      {"Open Term Lists", "OnGroupSelectTerm:", {{"<Empty Terms List>", nullptr}}},
      {"File Attachments",
       nullptr,
       {{"Attach File...", "OnLinkToPDF:"},
        {"Open File", "OnOpenLinkPDF:"},
        {"Save As...", "OnSaveAttachmentAs:"},
        {"Convert to Relative Links", "OnConvertPDFLinks:"},
        {"Rename Attachment...", "OnRenameAttachment:"},
        {"Rename PDFs...", "OnRenamePDFs:"}}},
      {"Find Full Text",
       nullptr,
       {{"Find Full Text...", "OnFindFullText:"},
        {"Authenticate...", "OnFindFullTextAuthenticate:"}}},
      {"Find Reference Updates...", "OnRecordUpdate:", {}},
      {"URL", nullptr, {{"OpenURL Link", "OnOpenURLLink:"}, {"Open URL", "OnOpenLink:"}}},
      {"Figure",
       nullptr,
       {{"Attach Figure...", "OnReferencesAttachFigure:"},
        {"Open Figure", "OnReferencesOpenFigure:"},
        {"Convert Figures to File Attachments...", "OnReferencesConvertFigures:"}}},
  };
  return groups;
}

pf::Selector cellSelector(const char* action) {
  return action ? pf::Selector(action) : pf::Selector();
}

pf::Ref<pf::Color> searchHitColor() {
  return pf::Color::rgb(1.0, 1.0, 0.0);
}

}  // namespace

OZRefItemCell::OZRefItemCell(pf::Rect frame) : TitledTextView(frame) {}

// The observers capture this, so they have to be gone before the row is.
OZRefItemCell::~OZRefItemCell() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

pf::Ref<OZRefAutoCompleteText> OZRefItemCell::makeEditor(pf::Rect frame) {
  return FontBroadcastingTV::create<OZRefAutoCompleteText>(frame);
}

pf::Ref<pf::View> OZRefItemCell::makeContentViewWithFrame(pf::Rect frame) {
  pf::Ref<OZRefAutoCompleteText> text = makeEditor(frame);
  m_changed = false;
  auto& nc = pf::NotificationCenter::defaultCenter();
  // The text notice is observed for this one editor; typing in another row must not set this row's
  // flag.
  const pf::Value from(pf::Ref<pf::Object>(text.get()));
  nc.addObserver(this, pf::TextView::TextDidChangeNotification, from,
                 [this](const pf::Notification&) { textChanged(); });
  relayJumpsAndPrefsOf(*text);
  text->setAllowsUndo(true);
  addContextualMenuItems(*text);
  return text;
}

// The jumps are taken from this contents view alone, the preference change from every sender,
// because an empty value names no object. Derived rows whose contents view is no text editor can
// call this for the view they build.
void OZRefItemCell::relayJumpsAndPrefsOf(pf::View& contents) {
  auto& nc = pf::NotificationCenter::defaultCenter();
  const pf::Value from{pf::Ref<pf::Object>(&contents)};
  for (const char* jump :
       {OZRefAutoCompleteText::kJumpToNextRow, OZRefAutoCompleteText::kJumpToPreviousRow,
        OZRefAutoCompleteText::kJumpToFirstRow, OZRefAutoCompleteText::kJumpToLastRow})
    nc.addObserver(this, jump, from, [this](const pf::Notification& n) { reflectNotification(n); });
  nc.addObserver(this, FontBroadcastingTV::kPrefsChange, pf::Value(),
                 [this](const pf::Notification&) { OnPrefsChange(); });
}

// Null when the contents view is something else, such as the figure view; callers test for it.
OZRefAutoCompleteText* OZRefItemCell::editor() const {
  return dynamic_cast<OZRefAutoCompleteText*>(contentsView());
}

// Completion runs before the flag is set, so the search marks that setChanged clears are removed
// from the text as completion left it.
void OZRefItemCell::textChanged() {
  if (OZRefAutoCompleteText* text = editor(); text && text->parserEnabled()) text->doAutoComplete();
  setChanged(true);
}

// Only raising the flag has side effects. Lowering it leaves the window's edited state alone,
// since other rows may still hold changes.
void OZRefItemCell::setChanged(bool changed) {
  m_changed = changed;
  if (!changed) return;
  if (pf::Window* w = window()) w->setDocumentEdited(true);
  clearHighlightedSearchTerms();
}

// The editor keeps its own copy of the id, which the table's spelling walk reads, so the two must
// be set together.
void OZRefItemCell::setFieldID(HVServices::FieldID field) {
  m_fieldID = field;
  if (OZRefAutoCompleteText* text = editor()) text->setFieldID(field);
}

void OZRefItemCell::setHighlight() {
  if (!textContents()) return;
  m_highlighted = true;
  setNeedsDisplay(true);
}

void OZRefItemCell::resetHighlight() {
  if (!textContents()) return;
  m_highlighted = false;
  setNeedsDisplay(true);
}

void OZRefItemCell::prepareToBeCached() {
  removeFromSuperview();
  setChanged(false);
  resetHighlight();
  // The flag is lowered without removing marks, because the text that carries them is deleted just
  // below. The terms and the wish to mark them stay, so a reused row can mark hits in its next
  // contents.
  m_searchTermsHighlighted = false;
  if (pf::TextView* tv = textContents()) {
    pf::AttributedString& text = tv->textStorage();
    text.deleteCharacters(pf::Range{0, text.length()});
    tv->setSelectedRange(pf::Range{0, 0});
  }
}

pf::Range OZRefItemCell::selectionRange() const {
  if (pf::TextView* tv = textContents()) return tv->selectedRange();
  return pf::Range{0, 0};
}

void OZRefItemCell::setSelectionRange(pf::Range range) {
  if (pf::TextView* tv = textContents()) tv->setSelectedRange(range);
}

void OZRefItemCell::setAutoCompleteList(Refloom::ITermList* list) {
  if (OZRefAutoCompleteText* text = editor()) text->setAutoCompleteList(list);
}

void OZRefItemCell::setAttributedTitle(const pf::AttributedString& title) {
  TitledTextView::setAttributedTitle(title);
  OnPrefsChange();
}

void OZRefItemCell::setReadOnly(bool readOnly) {
  TitledTextView::setReadOnly(readOnly);
  if (pf::TextView* tv = textContents()) tv->setEditable(!readOnly);
}

// Puts the header font on a copy of the title and stores it only when that changes something. The
// base setter is used because this class's own setter calls back here.
void OZRefItemCell::OnPrefsChange() {
  pf::Ref<pf::Font> font = fieldHeaderFont();
  if (!font) font = pf::Font::boldSystemFontOfSize(12.0);
  const pf::Ref<pf::AttributedString>& stored = getAttributedTitle();
  pf::AttributedString title(*stored);
  if (font && title.length() > 0)
    title.addAttribute(pf::FontAttributeName, pf::Value(font), pf::Range{0, title.length()});
  if (!(title == *stored)) TitledTextView::setAttributedTitle(title);
  adjustContentsFrame();
  setNeedsDisplay(true);
}

// Name and user info stay the same and only the object changes, from the editor to the row: the
// table looks for the row.
void OZRefItemCell::reflectNotification(const pf::Notification& n) {
  pf::NotificationCenter::defaultCenter().post(n.name(), pf::Value(pf::Ref<pf::Object>(this)),
                                               n.userInfo());
}

void OZRefItemCell::addContextualMenuItems(OZRefAutoCompleteText& text) {
  addContextualMenuItems(text.menu());
}

void OZRefItemCell::addContextualMenuItems(pf::Menu& menu) {
  // From the context menu a paste is plain; the Edit menu's paste stays rich.
  for (const pf::Ref<pf::MenuItem>& item : menu.items())
    if (item->action() == pf::Selector("paste:"))
      item->setAction(pf::Selector("pasteAsPlainText:"));
  // A group whose title is already in the menu is skipped, so completing the same menu twice adds
  // nothing.
  for (const CellMenuGroup& group : cellMenuGroups()) {
    const pf::String title = Common::localized(group.key);
    if (menu.itemWithTitle(title)) continue;
    pf::Ref<pf::MenuItem> item = menu.addItemWithTitle(title, cellSelector(group.action));
    if (group.items.empty()) continue;
    auto submenu = pf::make<pf::Menu>(title);
    for (const CellMenuEntry& entry : group.items)
      (void)submenu->addItemWithTitle(Common::localized(entry.key), cellSelector(entry.action));
    item->setSubmenu(submenu);
  }
}

pf::Menu* OZRefItemCell::menu() const {
  OZRefAutoCompleteText* text = editor();
  return text ? &text->menu() : nullptr;
}

// An empty list keeps the terms of the last call, so marking can be switched off and on again
// without passing them anew.
void OZRefItemCell::enableSearchHighlight(bool on, const std::vector<pf::String>& terms) {
  m_highlightSearchTerms = on;
  if (!terms.empty()) m_searchTerms = terms;
  performSearchHighlight(on);
}

void OZRefItemCell::performSearchHighlight(bool on) {
  pf::AttributedString* text = getAttributedContents();
  if (!text) return;
  const std::size_t length = text->length();
  if (length) text->removeAttribute(pf::BackgroundColorAttributeName, pf::Range{0, length});
  m_searchTermsHighlighted = false;
  if (!on) return;
  // Hits ignore case; every occurrence of every term is marked.
  std::u16string lower = text->string().units();
  // Only A to Z are folded, one unit for one unit, so positions found in the folded copy hold in
  // the text itself. Other letters must match exactly.
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  for (const pf::String& term : m_searchTerms) {
    std::u16string t = term.units();
    if (t.empty()) continue;
    for (char16_t& c : t)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    // The search goes on after the end of each hit, so hits do not overlap: "ana" in "Banana" is
    // found at 1, the next search starts at 4, and one range (1, 3) is marked.
    for (std::size_t at = lower.find(t); at != std::u16string::npos;
         at = lower.find(t, at + t.size()))
      text->addAttribute(pf::BackgroundColorAttributeName, pf::Value(searchHitColor()),
                         pf::Range{at, t.size()});
  }
  m_searchTermsHighlighted = true;
}

// Removes the marks but leaves m_highlightSearchTerms as it is, which is what lets
// refreshHighlightedSearchTerms bring them back.
void OZRefItemCell::clearHighlightedSearchTerms() {
  if (m_searchTermsHighlighted) performSearchHighlight(false);
}

void OZRefItemCell::refreshHighlightedSearchTerms() {
  if (m_highlightSearchTerms) performSearchHighlight(true);
}

void OZRefItemCell::setFieldMarked(bool marked) {
  if (m_fieldMarked == marked) return;
  m_fieldMarked = marked;
  setNeedsDisplay(true);
}

// The frame is stroked after the base drawing, so that it lies on top of the title and contents.
void OZRefItemCell::drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) {
  TitledTextView::drawRect(context, dirty);
  if (m_fieldMarked) context.strokeRect(bounds(), OZColorExtensions::ozActionColor());
}
