/*
 * Runs the modal dialog that edits the settings held by the shared SubjectBibController.
 * showDialog() takes a snapshot, load() copies the settings into the controls, and the modal loop
 * runs until OK or Cancel stops it. OK calls save(), which reads the controls back; Cancel puts
 * the snapshot back, because a style choice or a reset to the defaults changes the shared settings
 * while the dialog is still open. A style choice travels as a notification that this object also
 * observes, and its handler sets the style and loads again. Sort orders are converted between the
 * style's record and m_SortSpec, with four presets matched by their keys.
 */
#include "app/library/Window/SubjectBib/OZSubjBibSetupController.h"
#include "app/library/Window/SubjectBib/SubjectBibText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Coreshelf/OZHelpContext.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IString.h"
#include "HVServices/RefTypeIds.h"
#include "Ovalith/CBasePtr.h"
#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/library/Window/Panel/LibraryQuickEditHost.h"
#include "app/preferences/Window/OZSortOptionsDialogController.h"
#include "app/styles/EngineFieldCatalog.h"
#include "app/styles/StyleMgrFactory.h"
#include "formats/stylefile/StyleFieldNumbers.h"
#include "formats/stylefile/StyleTemplateText.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

// The settings as they were when the dialog opened. It exists from showDialog() until OK or Cancel
// resets it, and Cancel restores from it.
struct OZSubjBibSetupController::Snapshot {
  SubjectBibSettings settings;
};

namespace {

// Posted with a style name by onStylePopup() and onCancelButton(), and heard by
// doSelectedStyleNotification(). Both sides must use the same string.
constexpr const char* kSetupStyleSelectionChanged = "StyleSelectionChanged";
// The row whose keys come from m_SortSpec instead of a preset. It follows directly on the presets
// 1 to 4.
constexpr long kOtherSortRow = 5;

// The preset orders of the references, rows 1 to 4 (row 0 leaves them as they came), as
// the style stores their keys.
const std::vector<std::int32_t>& sbPresetKeys(long row) {
  using namespace Ovalith::StyleFields;
  // The position in this list is the radio row, so the empty first entry must stay to hold row 0.
  // The conversions in both directions use the list, so changing a preset changes both what is
  // stored and what is recognised.
  static const std::vector<std::vector<std::int32_t>> presets = {
      {},
      {kAuthor, kTitle},
      {kAuthor, kYear, kTitle},
      {kSortFirstAuthor, kYear, kAuthor},
      {kSortFirstAuthor, kSortAuthorCount, kYear},
  };
  // The clamp keeps the index inside the list: row 7 would give the keys of row 4 and row -1 the
  // empty list. The conversions ask for rows 1 to 4 only.
  return presets[static_cast<std::size_t>(std::clamp<long>(row, 0, 4))];
}

// Items of the two pull-downs: the title, the marks and spaces, a divider, then fields.
struct SBInsertion {
  // Localized when shown, except for "-", which stands for a divider.
  const char* title;
  // What is put into the template text; empty for the title and the divider, so choosing those
  // inserts nothing.
  const char16_t* text;
};
// An entry's position is also its index in the menu, with the title at 0 and the divider at 6.
// insertionFor() depends on that, so entries are added or moved here and nowhere else.
const std::vector<SBInsertion>& sbInsertions(bool start) {
  static const std::vector<SBInsertion> before = {{"Insert", u""},
                                                  {"Carriage Return", u"\r"},
                                                  {"Tab", u"\t"},
                                                  {"Link Adjacent Text", u"|"},
                                                  {"Space", u" "},
                                                  {"Caret", u"^"},
                                                  {"-", u""},
                                                  {"Reference Type", u"Reference Type"},
                                                  {"Label", u"Label"},
                                                  {"Citation", u"Citation"},
                                                  {"Bibliography Number", u"Bibliography Number"},
                                                  {"Record Number", u"Record Number"}};
  static const std::vector<SBInsertion> after = {{"Insert", u""},
                                                 {"Carriage Return", u"\r"},
                                                 {"Tab", u"\t"},
                                                 {"Link Adjacent Text", u"|"},
                                                 {"Space", u" "},
                                                 {"Caret", u"^"},
                                                 {"-", u""},
                                                 {"Label", u"Label"},
                                                 {"Keywords", u"Keywords"},
                                                 {"Abstract", u"Abstract"},
                                                 {"Notes", u"Notes"},
                                                 {"Record Number", u"Record Number"}};
  return start ? before : after;
}

// Adds one menu item for each entry, the divider included, which keeps menu indexes equal to list
// positions. The old items go first because load() runs more than once for the same dialog.
void sbFillInsertions(pf::PopUpButton& popup, bool start) {
  popup.removeAllItems();
  for (const SBInsertion& item : sbInsertions(start))
    if (std::string_view(item.title) == "-")
      popup.menu()->addItem(pf::MenuItem::separatorItem());
    else
      popup.addItemWithTitle(Common::localized(item.title));
}

void sbCheck(const pf::Weak<pf::Button>& box, bool on) {
  if (pf::Button* b = box.get()) b->setState(on ? pf::OnState : pf::OffState);
}

// The second argument is the answer when the box is not connected; save() passes the present
// setting there, so a missing box changes nothing. Any state other than off counts as checked.
bool sbChecked(const pf::Weak<pf::Button>& box, bool otherwise) {
  pf::Button* b = box.get();
  return b ? b->state() != pf::OffState : otherwise;
}

void sbEnable(pf::Control* control, bool on) {
  if (control) control->setEnabled(on);
}

// A group's buttons with it.
void sbEnable(SBRadioRows* rows, bool on) {
  if (rows) rows->setEnabled(on);
}

// A twip is 1/1440 inch, so 1800 twips show as "1.25". save() multiplies by the same 1440 on the
// way back.
pf::String sbInches(std::int64_t twips) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(twips) / 1440.0);
  return pf::String::literal(text);
}

// A whole number typed in a field, when it lies within the bounds.
std::optional<std::int64_t> sbNumberIn(const pf::TextField* field, std::int64_t low,
                                       std::int64_t high) {
  if (!field) return std::nullopt;
  const std::string text = field->stringValue().displayUtf8();
  char* end = nullptr;
  // Reads the leading number and ignores what follows it, so "12a" gives 12. When nothing was
  // converted, end still points at the start of the text. A number too large for the type comes
  // back as its limit, which the bounds used here then reject. With bounds 1 to 32767, "40000"
  // gives no value and the caller keeps what it had.
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || value < low || value > high) return std::nullopt;
  return value;
}

// The way back from sbShowTemplate(): the styled text of the view is parsed into groups, with
// field names taken from the generic reference type. A null view gives an empty list, which is why
// save() checks the outlet before it assigns the result.
Ovalith::GroupList sbTemplateFrom(const pf::TextView* view) {
  Ovalith::GroupList groups;
  if (!view) return groups;
  EngineFieldCatalog catalog;
  const CStyledString text =
      styledStringFromAttributedString(&view->textStorage(), generalDisplayFont());
  Ovalith::StyleUtils::TextToGroups(catalog, text, groups, HVServices::RefTypes::kGeneric);
  return groups;
}

// Renders the groups with the same field catalog that sbTemplateFrom() parses with, so the names
// shown are names it can look up again.
void sbShowTemplate(pf::TextView* view, const Ovalith::GroupList& groups) {
  if (!view) return;
  CStyledString text;
  try {
    EngineFieldCatalog catalog;
    Ovalith::StyleUtils::GroupsToStyledString(catalog, groups, text, CStyledString(L"|"));
  } catch (short) {
    // A field the generic type lacks: the text shows what was rendered.
  }
  pf::Ref<pf::AttributedString> shown =
      attributedStringFromStyledString(text, generalDisplayFont());
  // Replaces the whole text; when the conversion gives nothing the view is emptied, so that no
  // earlier template stays visible.
  view->textStorage().setAttributedString(shown ? *shown : pf::AttributedString());
  view->didChangeText();
}

}  // namespace

// --- the radio rows

SBRadioRows::SBRadioRows(pf::Rect frame) : pf::Control(frame) {}

// Stacks the buttons from the top down, in coordinates where y grows upwards. With a height of 60
// and rows of 20 they sit at y 40, 20 and 0. The frame is not enlarged, so the caller must make it
// high enough. Old cells leave the view before the list lets go of them, and the new ones start
// with no selection made here.
void SBRadioRows::setRows(const std::vector<pf::String>& titles, double rowHeight) {
  for (auto& cell : m_cells)
    cell->removeFromSuperview();
  m_cells.clear();
  double y = bounds().height() - rowHeight;
  for (const pf::String& title : titles) {
    auto cell = pf::make<pf::Button>(pf::Rect(0, y, bounds().width(), rowHeight), title);
    cell->setButtonType(pf::ButtonType::Radio);
    // The cells report to this control and not to its target, so that cellClicked() can settle the
    // selection before the group's own action goes out.
    cell->setTarget(this);
    cell->setAction(pf::Selector("cellClicked:"));
    addSubview(cell);
    m_cells.push_back(cell);
    y -= rowHeight;
  }
}

// Gives -1 when no button is on; save() takes that as "leave the setting alone".
long SBRadioRows::selectedRow() const {
  for (std::size_t i = 0; i < m_cells.size(); ++i)
    if (m_cells[i]->state() == pf::OnState) return static_cast<long>(i);
  return -1;
}

// Switches each cell on or off, so at most one is on afterwards. A row outside the range, such as
// -1, clears them all. The group's action is not sent from here.
void SBRadioRows::selectCellAtRow(long row) {
  for (std::size_t i = 0; i < m_cells.size(); ++i)
    m_cells[i]->setState(static_cast<long>(i) == row ? pf::OnState : pf::OffState);
}

// The range is checked on the signed row before the cast, since -1 would otherwise become a huge
// index. Outside the range the result is null.
pf::Button* SBRadioRows::cellAtRow(long row) const {
  return row >= 0 && row < numberOfRows() ? m_cells[static_cast<std::size_t>(row)].get() : nullptr;
}

// The cells are controls with a state of their own, so the group passes the change on to each of
// them.
void SBRadioRows::setEnabled(bool enabled) {
  pf::Control::setEnabled(enabled);
  for (auto& cell : m_cells)
    cell->setEnabled(enabled);
}

// Turns the clicked cell on and the others off, then sends the group's action if one is set. The
// selection is changed first, so the receiver already reads the new row from selectedRow().
void SBRadioRows::cellClicked(pf::Object* sender) {
  for (std::size_t i = 0; i < m_cells.size(); ++i)
    if (m_cells[i].get() == sender) selectCellAtRow(static_cast<long>(i));
  if (!action().text().empty()) sendAction(action(), target());
}

const pf::MethodTable& SBRadioRows::methods() const {
  // The name must stay the same as the selector given to the cells in setRows().
  static const auto t = pf::MethodTable::of<SBRadioRows>(pf::Control::classMethods())
                            .action("cellClicked:", &SBRadioRows::cellClicked);
  return t;
}

// --- sort conversions

void OZSubjBibSetupController::sortRec_toSortSpec_withIdx(const Ovalith::StyleSortRec& sort,
                                                          SortSpec& spec, long& row) {
  const Ovalith::SortFieldsRec& fields = sort.fields;
  // Only mode 0 with at least one key is a sort by fields; anything else shows as row 0. The spec
  // is left as it was here and for the presets, and is filled only for the "other" row.
  if (sort.sortMode != 0 || fields.count <= 0) {
    row = 0;
    return;
  }
  for (long preset = 1; preset <= 4; ++preset) {
    const std::vector<std::int32_t>& keys = sbPresetKeys(preset);
    // A preset matches only without a sort text, with the same number of keys, in the same order
    // and all ascending. Author, year, title gives row 2; the same keys with the year descending
    // match no preset and give row 5. Comparing the counts first also keeps the index below within
    // the preset's keys.
    bool same = fields.sortText.empty() && fields.count == static_cast<std::int32_t>(keys.size());
    for (std::size_t i = 0; same && i < keys.size(); ++i)
      same = fields.keys[i].fieldId == keys[i] && fields.keys[i].descending == 0;
    if (same) {
      row = preset;
      return;
    }
  }
  row = kOtherSortRow;
  spec.keys.clear();
  spec.maxKeys = Ovalith::SortFieldsRec::kMaxKeys;
  Refloom::ISpecialTransformService* transform = GetTransformService();
  // The stored count is capped at the size of the key array, so a larger count in a style cannot
  // read past its end.
  const int n = std::min(fields.count, Ovalith::SortFieldsRec::kMaxKeys);
  for (int i = 0; i < n; ++i) {
    const Ovalith::SortByRec& key = fields.keys[static_cast<std::size_t>(i)];
    HVServices::FieldID field = 0;
    // The result code is not needed: field stays 0 when no mapping was given, and the style's own
    // number is then used instead.
    if (transform) (void)transform->MapStyleSortField(key.fieldId, &field);
    spec.AppendField(field != 0 ? field : key.fieldId, key.descending == 0);
  }
  // The record's sort text and the spec's locale carry the same value, and
  // sortSpec_toSortRec_withIdx() copies it back.
  spec.locale = fields.sortText;
}

void OZSubjBibSetupController::sortSpec_toSortRec_withIdx(const SortSpec& spec,
                                                          Ovalith::StyleSortRec& sort, long row) {
  // The inverse of sortRec_toSortSpec_withIdx(). The sort text is cleared before the row is looked
  // at, because a preset with a text left over would not be recognised at the next load.
  Ovalith::SortFieldsRec& fields = sort.fields;
  fields.sortText.clear();
  if (row == 0) {
    // Any mode other than 0 reads back as row 0, whatever keys remain in the record.
    sort.sortMode = 2;
    return;
  }
  sort.sortMode = 0;
  // Empties all key slots, so a shorter order leaves no keys of the former one behind its count.
  fields.keys = {};
  if (row >= 1 && row <= 4) {
    const std::vector<std::int32_t>& keys = sbPresetKeys(row);
    fields.count = static_cast<std::int32_t>(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
      fields.keys[i] = Ovalith::SortByRec{keys[i], 0};
    return;
  }
  Refloom::ISpecialTransformService* transform = GetTransformService();
  const std::size_t n = std::min<std::size_t>(spec.keys.size(), Ovalith::SortFieldsRec::kMaxKeys);
  for (std::size_t i = 0; i < n; ++i) {
    HVServices::FieldID style = 0;
    // As in the other direction, a field without a mapping keeps its own number. The direction is
    // turned round as well: the spec stores ascending, the record descending.
    if (transform) (void)transform->MapSortFieldToStyle(spec.keys[i].fieldID, &style);
    fields.keys[i] = Ovalith::SortByRec{style != 0 ? style : spec.keys[i].fieldID,
                                        spec.keys[i].ascending ? 0 : 1};
  }
  fields.count = static_cast<std::int32_t>(n);
  fields.sortText = spec.locale;
}

// Writes the keys one to a line with "+ " at the end of each line but the last, so Author and Year
// show as "Author+ " above "Year". FailOnError can throw a short, so callers must be ready to
// catch it.
void OZSubjBibSetupController::sortText_withSpec(pf::TextField* field, const SortSpec& spec) {
  if (!field) return;
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table = GetReferenceTypeTable();
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> sort;
  if (table) HVServices::FailOnError(table->GetFieldList("Sort", sort.Out()));
  std::string text;
  for (const SortSpec::SortItem& item : spec.keys) {
    Ovalith::CBasePtr<HVServices::IString> name;
    // A key whose label cannot be had is shown by its field number, so it still appears in the
    // list.
    if (sort && sort->GetFieldLabel(item.fieldID, name.Out()) != 0) name = nullptr;
    if (!text.empty()) text += "+ \n";
    text += name && name->c_str() ? name->c_str() : std::to_string(item.fieldID);
  }
  field->setStringValue(pf::String::fromUtf8(text).value_or(pf::String()));
}

// Index 0 is the menu's title and -1 no selection; both give an empty text, as does the divider at
// 6. Index 7 is "Reference Type" in the start menu but "Label" in the end menu, so the flag must
// match the menu that was used.
std::u16string OZSubjBibSetupController::insertionFor(bool start, long index) {
  const std::vector<SBInsertion>& items = sbInsertions(start);
  if (index < 1 || index >= static_cast<long>(items.size())) return {};
  return items[static_cast<std::size_t>(index)].text;
}

// --- the dialog

OZSubjBibSetupController::OZSubjBibSetupController() : m_SortSpec(std::make_unique<SortSpec>()) {}

OZSubjBibSetupController::~OZSubjBibSetupController() {
  // The observer registered in showDialog() captures this object by plain pointer, so it must be
  // removed before the object goes.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

// The name follows the selected tab, with "Terms" lengthened to "Terms Bibliography". Before a tab
// view with a selected tab exists, a general name is given.
std::string OZSubjBibSetupController::secretIdentity() const {
  pf::TabView* tabs = tabView.get();
  pf::TabViewItem* item = tabs ? tabs->selectedTabViewItem() : nullptr;
  if (!item) return "Subject Bibliography Layout";
  const std::string label = item->label().displayUtf8();
  return label == "Terms" ? "Terms Bibliography" : label;
}

void OZSubjBibSetupController::showDialog(pf::Object*) {
  if (!isWindowLoaded()) {
    if (!pf::NibRegistry::shared().load(kNibName, *this) || !window()) {
      pf::Runtime::current().log("Load of Setup Window NIB failed");
      return;
    }
  }
  // Registers once for the life of the object; a second registration at the next showing would
  // have each style choice handled twice.
  if (!m_observing) {
    pf::NotificationCenter::defaultCenter().addObserver(
        this, kSetupStyleSelectionChanged, pf::Value(),
        [this](const pf::Notification& n) { doSelectedStyleNotification(n); });
    m_observing = true;
  }
  // Holds a reference for as long as the modal loop runs, so that an action releasing the
  // controller cannot destroy it in the middle of this method.
  pf::Ref<OZSubjBibSetupController> keep(this);
  // The style and the settings are recorded before the dialog can change either of them; later
  // they would no longer be what Cancel has to bring back.
  m_prevStyle = StyleMgrFactory::shared().currentItem();
  m_snapshot = std::make_unique<Snapshot>(Snapshot{SubjectBibController::GetInstance().settings()});
  continueSB = false;
  try {
    load();
  } catch (short) {
    // Reported by FailOnError: the dialog shows what it could read.
  }
  (void)pf::Application::shared().runModalForWindow(*window());
}

// Copies the settings into the controls. It runs at opening, after a reset to the defaults and
// after a style choice, so every list it fills must be emptied or checked for duplicates first.
// Controls that are not connected are passed over.
void OZSubjBibSetupController::load() {
  SubjectBibController& c = SubjectBibController::GetInstance();
  if (pf::TextField* title = refs_refListTitle.get())
    title->setStringValue(SubjectBibText(c.m_title));
  if (pf::PopUpButton* popup = refs_outputStylePopup.get()) {
    LibraryQuickEditHost::fillStylePopup(*popup, 1);
    const pf::String name = SubjectBibText(c.GetOutputStyle());
    if (!name.empty()) {
      // Item 0 is not a style, here as in save() and onStylePopup(), so only an index above 0
      // counts as found. A style missing from the menu is added so that it can be selected.
      if (popup->indexOfItemWithTitle(name) <= 0) popup->addItemWithTitle(name);
      popup->selectItemAtIndex(popup->indexOfItemWithTitle(name));
    }
  }
  const Ovalith::BibFmtRec& layout = c.m_layoutStyle.bibliography;
  long row = 0;
  sortRec_toSortSpec_withIdx(layout.sort, *m_SortSpec, row);
  if (SBRadioRows* order = refs_sortOrderMatrix.get()) order->selectCellAtRow(row);
  if (row == kOtherSortRow) sortText_withSpec(refs_sortOrderOther.get(), *m_SortSpec);
  sbCheck(refs_editedWorksCheck, layout.bibliographyOption);
  // An indent beyond the menu selects its last item: with four items, a stored 7 selects index 3.
  if (pf::PopUpButton* indent = biblio_indentPopup.get())
    indent->selectItemAtIndex(
        std::clamp<long>(layout.layout.indent, 0, indent->numberOfItems() - 1));
  sbShowTemplate(biblio_startText.get(), layout.startWith);
  sbShowTemplate(biblio_endText.get(), layout.endWith);
  sbCheck(biblio_numberRefsCheck, c.m_useNumbers);
  // The dependent field is set here too, by the same rule that onNumberRefsChecked() applies after
  // a click.
  sbEnable(biblio_startingRefNum.get(), c.m_useNumbers);
  if (pf::TextField* start = biblio_startingRefNum.get())
    start->setStringValue(pf::String::literal(std::to_string(c.m_startingNumber)));
  if (pf::PopUpButton* p = biblio_startPullDown.get()) sbFillInsertions(*p, true);
  if (pf::PopUpButton* p = biblio_endPullDown.get()) sbFillInsertions(*p, false);

  if (SBRadioRows* kind = terms_refListMatrix.get()) kind->selectCellAtRow(c.m_termsOnly ? 0 : 1);
  sbCheck(terms_refListRepeatingCheck, c.m_repeatingTerms);
  sbCheck(terms_refListRecyclingCheck, c.m_recycleNumbering);
  sbCheck(terms_styleSTCBoldCheck, c.m_termCountsBold);
  sbCheck(terms_styleSTCItalicCheck, c.m_termCountsItalic);
  sbCheck(terms_styleSTCUnderlineCheck, c.m_termCountsUnderline);
  sbCheck(terms_styleSTBoldCheck, c.m_termsBold);
  sbCheck(terms_styleSTItalicCheck, c.m_termsItalic);
  sbCheck(terms_styleSTUnderlineCheck, c.m_termsUnderline);
  sbCheck(terms_styleSTUpperCaseCheck, c.m_termsUpperCase);
  sbCheck(terms_styleRNLBoldCheck, c.m_recIDsBold);
  sbCheck(terms_styleRNLItalicCheck, c.m_recIDsItalic);
  sbCheck(terms_styleRNLUnderlineCheck, c.m_recIDsUnderline);
  sbCheck(terms_includeSubCountsCheck, c.m_termCounts);
  sbCheck(terms_includeListIdsCheck, c.m_listOfRecords);
  sbEnable(terms_includeWhereMatrix.get(), c.m_listOfRecords);
  if (SBRadioRows* where = terms_includeWhereMatrix.get())
    where->selectCellAtRow(c.m_recsSameLine ? 0 : 1);
  if (pf::TextField* prefix = terms_stlPrefix.get())
    prefix->setStringValue(SubjectBibText(c.m_termsPrefix));
  if (pf::TextField* suffix = terms_stlSuffix.get())
    suffix->setStringValue(SubjectBibText(c.m_termsSuffix));
  // Packs two flags into four rows: 2 for numeric plus 1 for descending. Numeric and descending is
  // row 3; neither is row 0. save() takes them apart again.
  if (SBRadioRows* order = terms_stlMatrix.get())
    order->selectCellAtRow((c.m_termsNumeric ? 2 : 0) + (c.m_termsAscending ? 0 : 1));

  if (pf::PopUpButton* fonts = page_fontPopup.get()) {
    fonts->removeAllItems();
    for (const std::string& family : pf::FontManager::shared().availableFontFamilies())
      fonts->addItemWithTitle(pf::String::fromUtf8(family).value_or(pf::String()));
    const pf::String name = SubjectBibText(c.m_fontName);
    // A font that is not installed is added by name, so it stays selected and save() writes it
    // back unchanged. Here item 0 is a real family, so only a negative index means missing.
    if (fonts->indexOfItemWithTitle(name) < 0) fonts->addItemWithTitle(name);
    (void)fonts->selectItemWithTitle(name);
  }
  if (pf::PopUpButton* sizes = page_sizePopup.get()) {
    const pf::String size = SubjectBibText(c.m_fontSize);
    if (sizes->indexOfItemWithTitle(size) < 0) sizes->addItemWithTitle(size);
    (void)sizes->selectItemWithTitle(size);
  }
  if (pf::TextField* first = page_firstPageNumber.get())
    first->setStringValue(pf::String::literal(std::to_string(c.m_firstPageNumber)));
  sbCheck(page_numberPagesCheck, c.m_numberPages);
  sbEnable(page_firstPageNumber.get(), c.m_numberPages);
  sbCheck(page_suppresssFirstCheck, c.m_firstPageSpecial);
  if (pf::PopUpButton* p = page_locationPopup.get()) p->selectItemAtIndex(c.m_pageNumberLocation);
  if (pf::PopUpButton* p = page_alignmentPopup.get()) p->selectItemAtIndex(c.m_pageNumberAlignment);
  const std::pair<pf::Weak<pf::TextField>*, std::int64_t> margins[] = {
      {&page_leftMargin, c.m_leftMargin},
      {&page_rightMargin, c.m_rightMargin},
      {&page_topMargin, c.m_topMargin},
      {&page_bottomMargin, c.m_bottomMargin}};
  for (const auto& [field, twips] : margins)
    if (pf::TextField* f = field->get()) f->setStringValue(sbInches(twips));
}

// Reads the controls back into the shared settings. A control that is missing, has no selection or
// holds a number out of range leaves its setting as it was.
void OZSubjBibSetupController::save() {
  SubjectBibController& c = SubjectBibController::GetInstance();
  if (pf::TextField* title = refs_refListTitle.get())
    c.m_title = Common::WideText(title->stringValue());
  if (pf::PopUpButton* popup = refs_outputStylePopup.get();
      popup && popup->indexOfSelectedItem() > 0)
    c.SetOutputStyle(Common::WideText(popup->titleOfSelectedItem()), false);
  // Layout changes are made on a copy and handed over at the end. The copy is taken after
  // SetOutputStyle(), so whatever that call does to the layout is already in it.
  Ovalith::BibStyleRec style = c.m_layoutStyle;
  Ovalith::BibFmtRec& layout = style.bibliography;
  if (SBRadioRows* order = refs_sortOrderMatrix.get(); order && order->selectedRow() >= 0)
    sortSpec_toSortRec_withIdx(*m_SortSpec, layout.sort, order->selectedRow());
  layout.bibliographyOption = sbChecked(refs_editedWorksCheck, layout.bibliographyOption);
  if (pf::PopUpButton* indent = biblio_indentPopup.get();
      indent && indent->indexOfSelectedItem() >= 0)
    layout.layout.indent = static_cast<std::int32_t>(indent->indexOfSelectedItem());
  if (biblio_startText) layout.startWith = sbTemplateFrom(biblio_startText.get());
  if (biblio_endText) layout.endWith = sbTemplateFrom(biblio_endText.get());

  c.m_useNumbers = sbChecked(biblio_numberRefsCheck, c.m_useNumbers);
  const std::int64_t start =
      sbNumberIn(biblio_startingRefNum.get(), 1, 32767).value_or(c.m_startingNumber);
  // Without numbering the start goes back to 1, whatever the field holds. The upper bound of 32767
  // is the largest value the 16-bit setting can take.
  c.m_startingNumber = static_cast<std::int16_t>(c.m_useNumbers ? start : 1);

  if (SBRadioRows* kind = terms_refListMatrix.get(); kind && kind->selectedRow() >= 0)
    c.m_termsOnly = kind->selectedRow() == 0;
  c.m_repeatingTerms = sbChecked(terms_refListRepeatingCheck, c.m_repeatingTerms);
  c.m_recycleNumbering = sbChecked(terms_refListRecyclingCheck, c.m_recycleNumbering);
  c.m_termCountsBold = sbChecked(terms_styleSTCBoldCheck, c.m_termCountsBold);
  c.m_termCountsItalic = sbChecked(terms_styleSTCItalicCheck, c.m_termCountsItalic);
  c.m_termCountsUnderline = sbChecked(terms_styleSTCUnderlineCheck, c.m_termCountsUnderline);
  c.m_termsBold = sbChecked(terms_styleSTBoldCheck, c.m_termsBold);
  c.m_termsItalic = sbChecked(terms_styleSTItalicCheck, c.m_termsItalic);
  c.m_termsUnderline = sbChecked(terms_styleSTUnderlineCheck, c.m_termsUnderline);
  c.m_termsUpperCase = sbChecked(terms_styleSTUpperCaseCheck, c.m_termsUpperCase);
  c.m_recIDsBold = sbChecked(terms_styleRNLBoldCheck, c.m_recIDsBold);
  c.m_recIDsItalic = sbChecked(terms_styleRNLItalicCheck, c.m_recIDsItalic);
  c.m_recIDsUnderline = sbChecked(terms_styleRNLUnderlineCheck, c.m_recIDsUnderline);
  c.m_termCounts = sbChecked(terms_includeSubCountsCheck, c.m_termCounts);
  c.m_listOfRecords = sbChecked(terms_includeListIdsCheck, c.m_listOfRecords);
  if (SBRadioRows* where = terms_includeWhereMatrix.get(); where && where->selectedRow() >= 0)
    c.m_recsSameLine = where->selectedRow() == 0;
  if (pf::TextField* prefix = terms_stlPrefix.get())
    c.m_termsPrefix = Common::WideText(prefix->stringValue());
  if (pf::TextField* suffix = terms_stlSuffix.get())
    c.m_termsSuffix = Common::WideText(suffix->stringValue());
  if (SBRadioRows* order = terms_stlMatrix.get();
      order && order->selectedRow() >= 0 && order->selectedRow() <= 3) {
    // Undoes the packing done in load(): rows 2 and 3 are numeric, even rows ascending. Row 3
    // gives numeric and descending.
    c.m_termsNumeric = order->selectedRow() >= 2;
    c.m_termsAscending = order->selectedRow() % 2 == 0;
  }

  if (pf::PopUpButton* fonts = page_fontPopup.get(); fonts && fonts->indexOfSelectedItem() >= 0)
    c.m_fontName = Common::WideText(fonts->titleOfSelectedItem());
  if (pf::PopUpButton* sizes = page_sizePopup.get(); sizes && sizes->indexOfSelectedItem() >= 0)
    c.m_fontSize = Common::WideText(sizes->titleOfSelectedItem());
  // A margin past what a page takes keeps the one it had.
  const std::pair<pf::Weak<pf::TextField>*, std::int64_t*> margins[] = {
      {&page_leftMargin, &c.m_leftMargin},
      {&page_rightMargin, &c.m_rightMargin},
      {&page_topMargin, &c.m_topMargin},
      {&page_bottomMargin, &c.m_bottomMargin}};
  for (const auto& [field, twips] : margins) {
    const pf::TextField* f = field->get();
    if (!f) continue;
    const double inches = f->doubleValue();
    // Infinity and NaN are refused before the cast, which has no defined result for them. 1.25
    // inches become 1800 twips, and a fraction of a twip is dropped.
    if (std::isfinite(inches) && inches >= 0 && inches <= kMaxMarginInches)
      *twips = static_cast<std::int64_t>(inches * 1440.0);
  }
  c.m_firstPageNumber =
      sbNumberIn(page_firstPageNumber.get(), 1, 32767).value_or(c.m_firstPageNumber);
  c.m_numberPages = sbChecked(page_numberPagesCheck, c.m_numberPages);
  c.m_firstPageSpecial = sbChecked(page_suppresssFirstCheck, c.m_firstPageSpecial);
  if (pf::PopUpButton* p = page_locationPopup.get(); p && p->indexOfSelectedItem() >= 0)
    c.m_pageNumberLocation = static_cast<std::int16_t>(p->indexOfSelectedItem());
  if (pf::PopUpButton* p = page_alignmentPopup.get(); p && p->indexOfSelectedItem() >= 0)
    c.m_pageNumberAlignment = static_cast<std::int16_t>(p->indexOfSelectedItem());
  // Hands over the edited layout in one call. A short thrown earlier in save() skips this, and the
  // layout then keeps its old values while the settings assigned before it stay changed.
  c.SetSBStyle(style, false);
  c.m_layoutModified = true;
}

void OZSubjBibSetupController::onOKButton(pf::Object*) {
  try {
    save();
  } catch (short) {
    // Reported by FailOnError: what could be read is kept.
  }
  if (pf::Window* w = window()) w->orderOut(nullptr);
  // Set before the modal loop is stopped, so that whoever called showDialog() finds the answer
  // there when it returns.
  continueSB = true;
  m_snapshot.reset();
  pf::Application::shared().stopModal();
}

void OZSubjBibSetupController::onCancelButton(pf::Object*) {
  // Whatever the dialog changed goes back: the program's style, a style chosen in it, the
  // factory values.
  if (!m_prevStyle.empty() && m_prevStyle != StyleMgrFactory::shared().currentItem())
    pf::NotificationCenter::defaultCenter().post(kSetupStyleSelectionChanged,
                                                 pf::Value(m_prevStyle.displayUtf8()));
  // Comes after the post because this object hears that notification too, and while the window is
  // visible its handler sets the output style in these same settings. The snapshot has to have the
  // last word.
  if (m_snapshot) SubjectBibController::GetInstance().restoreSettings(m_snapshot->settings);
  m_snapshot.reset();
  if (pf::Window* w = window()) w->orderOut(nullptr);
  continueSB = false;
  pf::Application::shared().stopModal();
}

void OZSubjBibSetupController::onRefloomDefautsButton(pf::Object*) {
  // Changes the shared settings at once, not only at OK; the snapshot is what lets Cancel undo it.
  // The controls are then loaded again, as OK would otherwise write their old values over the
  // defaults.
  SubjectBibController::GetInstance().ResetDefaults();
  load();
}

void OZSubjBibSetupController::onHelpButton(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}

void OZSubjBibSetupController::onTabChosen(pf::Object*) {
  pf::SegmentedControl* bar = tabBar.get();
  pf::TabView* tabs = tabView.get();
  // Segments and tabs are matched by position, so both must stand in the same order. With no
  // segment selected, nothing happens.
  if (bar && tabs && bar->selectedSegment() >= 0)
    tabs->selectTabViewItemAtIndex(static_cast<std::size_t>(bar->selectedSegment()));
}

// Only announces the choice; doSelectedStyleNotification() applies it, so a choice made here and
// one posted from elsewhere take the same path.
void OZSubjBibSetupController::onStylePopup(pf::Object*) {
  pf::PopUpButton* popup = refs_outputStylePopup.get();
  if (!popup || popup->indexOfSelectedItem() <= 0) return;
  pf::NotificationCenter::defaultCenter().post(
      kSetupStyleSelectionChanged, pf::Value(popup->titleOfSelectedItem().displayUtf8()));
}

void OZSubjBibSetupController::doSelectedStyleNotification(const pf::Notification& n) {
  pf::PopUpButton* popup = refs_outputStylePopup.get();
  // A notification without a style name only moves the menu back to the program's current style;
  // the settings are not touched.
  if (!n.object().isString()) {
    if (popup) (void)popup->selectItemWithTitle(StyleMgrFactory::shared().currentItem());
    return;
  }
  // Only while the dialog is up: the window hears the choice on its own.
  if (!window() || !window()->isVisible()) return;
  const pf::String name = pf::String::fromUtf8(n.object().stringValue()).value_or(pf::String());
  if (popup) {
    if (popup->indexOfItemWithTitle(name) <= 0) popup->addItemWithTitle(name);
    popup->selectItemAtIndex(popup->indexOfItemWithTitle(name));
  }
  // The style is set before load(), so the controls are filled from the settings as they stand
  // with the new style. Entries not yet saved are replaced by that.
  SubjectBibController::GetInstance().SetOutputStyle(Common::WideText(name), false);
  try {
    load();
  } catch (short) {
    // Reported by FailOnError.
  }
}

void OZSubjBibSetupController::doSortDialog(pf::Object*) {
  pf::Ref<OZSortOptionsDialogController> sheet =
      OZSortOptionsDialogController::sortOptionsDialogController(*m_SortSpec);
  // Any result but 1 leaves both the spec and the selected row as they were.
  if (!sheet || sheet->runSheet(window()) != 1) return;
  *m_SortSpec = sheet->sortSpec();
  // save() uses m_SortSpec only for this row; with a preset still selected the order just chosen
  // would be ignored.
  if (SBRadioRows* order = refs_sortOrderMatrix.get()) order->selectCellAtRow(kOtherSortRow);
  try {
    sortText_withSpec(refs_sortOrderOther.get(), *m_SortSpec);
  } catch (short) {
    // Reported by FailOnError.
  }
}

// Adds the chosen mark or field name to the start template as plain text; sbTemplateFrom() gives
// it its meaning when the dialog is saved.
void OZSubjBibSetupController::biblio_OnStartFieldPopup(pf::Object*) {
  pf::PopUpButton* popup = biblio_startPullDown.get();
  pf::TextView* text = biblio_startText.get();
  if (!popup || !text) return;
  const std::u16string insert = insertionFor(true, popup->indexOfSelectedItem());
  if (!insert.empty()) text->insertText(pf::String(insert));
}

void OZSubjBibSetupController::biblio_OnEndFieldPopup(pf::Object*) {
  pf::PopUpButton* popup = biblio_endPullDown.get();
  pf::TextView* text = biblio_endText.get();
  if (!popup || !text) return;
  const std::u16string insert = insertionFor(false, popup->indexOfSelectedItem());
  if (!insert.empty()) text->insertText(pf::String(insert));
}

// Nothing to do at the click: save() reads the chosen indent from the menu. The method remains the
// target of the action named in classMethods().
void OZSubjBibSetupController::biblio_OnIndentPopup(pf::Object*) {}

void OZSubjBibSetupController::onNumberRefsChecked(pf::Object*) {
  // If the check box is not connected, the number field is disabled.
  sbEnable(biblio_startingRefNum.get(), sbChecked(biblio_numberRefsCheck, false));
}

void OZSubjBibSetupController::onListofRecordIDsChecked(pf::Object*) {
  sbEnable(terms_includeWhereMatrix.get(), sbChecked(terms_includeListIdsCheck, false));
}

void OZSubjBibSetupController::onNumberPagesChecked(pf::Object*) {
  sbEnable(page_firstPageNumber.get(), sbChecked(page_numberPagesCheck, false));
}

const pf::MethodTable& OZSubjBibSetupController::classMethods() {
  using C = OZSubjBibSetupController;
  // Built once, on top of the window controller's own table. Actions are found by these strings,
  // so a renamed method must keep its string exactly as spelled, or whatever sends that name no
  // longer reaches it.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onOKButton:", &C::onOKButton)
                            .action("onCancelButton:", &C::onCancelButton)
                            .action("onRefloomDefautsButton:", &C::onRefloomDefautsButton)
                            .action("onHelpButton:", &C::onHelpButton)
                            .action("onTabChosen:", &C::onTabChosen)
                            .action("onStylePopup:", &C::onStylePopup)
                            .action("doSortDialog:", &C::doSortDialog)
                            .action("biblio_OnStartFieldPopup:", &C::biblio_OnStartFieldPopup)
                            .action("biblio_OnEndFieldPopup:", &C::biblio_OnEndFieldPopup)
                            .action("biblio_OnIndentPopup:", &C::biblio_OnIndentPopup)
                            .action("onNumberRefsChecked:", &C::onNumberRefsChecked)
                            .action("onListofRecordIDsChecked:", &C::onListofRecordIDsChecked)
                            .action("onNumberPagesChecked:", &C::onNumberPagesChecked)
                            .method("secretIdentity", &C::secretIdentity);
  return t;
}

const pf::MethodTable& OZSubjBibSetupController::methods() const {
  return classMethods();
}
