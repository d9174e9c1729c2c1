/*
 * Runs the dialog in which a user reorders, removes, inserts, replaces and retouches a Word
 * document's citations. The data object holds a working copy of the list, filled through << and
 * read back through >>. The controller shows that copy as nodes that point straight into it, so
 * editing a node changes the list at once, and code that adds, removes or moves entries must
 * rebuild the tree or repair the pointers. Commands find their citation through the sender's row,
 * while the detail fields write through the selected node. The nib builder ties controls to the
 * controller by selector name and weak reference.
 */
#include "wordaddin/addin/src/dialogs/EditCitationDialog.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "formats/wt/UnformattedSpec.h"
#include "foundation/Common/CaughtFailure.h"
#include "mfc/CUserException.h"
#include "pf/Event.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"
#include "pf/word/ComError.h"
#include "pf/word/Field.h"
#include "wordaddin/addin/src/dialogs/SearchDialogs.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

// These are compared as plain text. Whichever key leads the sort decides between the grouped tree
// and the flat list, see isOutlined() and generateTree().
constexpr const char* kSortKey = "representedObject.sortKey";
constexpr const char* kDisplayTextKey = "representedObject.displayText";
constexpr const char* kCountKey = "representedObject.citedCount";
constexpr const char* kLibraryKey = "representedObject.library";

pf::String EditedText(const CString& text) {
  return ToNSString(text);
}

// Puts n in place of the first "%zu" by text replacement, not through printf, so other percent
// signs in a loaded string do no harm. A format without "%zu" comes back unchanged.
std::string FillCount(const std::string& format, std::size_t n) {
  std::string out = format;
  if (const std::size_t at = out.find("%zu"); at != std::string::npos)
    out.replace(at, 3, std::to_string(n));
  return out;
}

// Each piece takes the first "%@" still left, so the order of the arguments is the order in the
// text. "Totals: %@, %@, %@" with "2 Citation Groups", "3 Citations" and "1 Reference" gives
// "Totals: 2 Citation Groups, 3 Citations, 1 Reference". Pieces with no placeholder left are
// dropped.
std::string FillThree(const std::string& format, const std::string& a, const std::string& b,
                      const std::string& c) {
  std::string out = format;
  for (const std::string* piece : {&a, &b, &c})
    if (const std::size_t at = out.find("%@"); at != std::string::npos) out.replace(at, 2, *piece);
  return out;
}

}  // namespace

// ---- the list's queries

int CountInGroup(const WT::EditedCitations& list, int id) {
  if (id < 0 || static_cast<std::size_t>(id) >= list.size())
    throw std::out_of_range("CountInGroup: no citation " + std::to_string(id));
  const int group = list[static_cast<std::size_t>(id)].groupIndex;
  // Widens both ends from id while the neighbour has the same group. With group indexes 0, 0, 1,
  // 1, 1 and id 3, first stops at 2 and last at 4, which gives 3.
  int first = id, last = id;
  while (first > 0 && list[static_cast<std::size_t>(first - 1)].groupIndex == group)
    --first;
  while (static_cast<std::size_t>(last + 1) < list.size() &&
         list[static_cast<std::size_t>(last + 1)].groupIndex == group)
    ++last;
  return last - first + 1;
}

// Position 0 counts as first before the list is looked at, so this holds even for an empty list.
// Other ids outside the list give false.
bool IsFirstInGroup(const WT::EditedCitations& list, int id) {
  if (id == 0) return true;
  if (id < 0 || static_cast<std::size_t>(id) >= list.size()) return false;
  return list[static_cast<std::size_t>(id)].groupIndex !=
         list[static_cast<std::size_t>(id - 1)].groupIndex;
}

bool IsLastInGroup(const WT::EditedCitations& list, int id) {
  if (id < 0) return false;
  // Tested before the comparison so that list[id + 1] is in range below. It also makes an id past
  // the end count as last.
  if (static_cast<std::size_t>(id + 1) >= list.size()) return true;
  return list[static_cast<std::size_t>(id)].groupIndex !=
         list[static_cast<std::size_t>(id + 1)].groupIndex;
}

// ---- the data object

CEditCitationDlg::CEditCitationDlg(WT::IDocument* document) : m_tools(document, this) {}

pf::Ref<ModalDialogController> CEditCitationDlg::CreateController() {
  return EditCitationDialogController::initFromNib(this);
}

// Takes a copy. The dialog edits m_citations in place, and the caller's own list stays as it was
// until it is read back with operator>>.
CEditCitationDlg& CEditCitationDlg::operator<<(const WT::EditedCitations& list) {
  m_citations = list;
  return *this;
}

const CEditCitationDlg& CEditCitationDlg::operator>>(WT::EditedCitations& list) const {
  list = m_citations;
  return *this;
}

// Null while there is no controller, or when m_controller holds one of another type, so callers
// have to test the result.
EditCitationDialogController* CEditCitationDlg::Controller() const {
  return dynamic_cast<EditCitationDialogController*>(m_controller.get());
}

// The list is replaced whether or not there is a window. Before the window is loaded there is
// nothing to redraw, and LoadDialogData() will build its tree from the new list.
void CEditCitationDlg::ReloadList(const WT::EditedCitations& list) {
  m_citations = list;
  if (EditCitationDialogController* c = Controller(); c && c->isWindowLoaded())
    c->RefreshListRetaingSelection();
}

// ---- the node

pf::Ref<OZEditCitationNode>
OZEditCitationNode::citationNodeWithDisplayText_citedCount_library_sortKey_EditedCitation(
    const pf::String& displayText, const pf::String& citedCount, const pf::String& library,
    long sortKey, WT::EditedCitation* edited) {
  auto node = pf::make<OZEditCitationNode>();
  node->displayText = displayText;
  node->citedCount = citedCount;
  node->library = library;
  node->sortKey = sortKey;
  node->m_pEditedCitation = edited;
  return node;
}

// The stored text is escaped, since it is part of the unformatted citation syntax. The getters
// undo the escaping for the user and the setters put it back, so a change to one side needs the
// same change to the other. Headers have no citation and give an empty text.
pf::String OZEditCitationNode::prefix() const {
  return citation() ? EditedText(WT::UnformattedSpec::UnescapeReserved(citation()->Prefix))
                    : pf::String();
}

pf::String OZEditCitationNode::suffix() const {
  return citation() ? EditedText(WT::UnformattedSpec::UnescapeReserved(citation()->Suffix))
                    : pf::String();
}

pf::String OZEditCitationNode::pages() const {
  return citation() ? EditedText(WT::UnformattedSpec::UnescapeReserved(citation()->Pages))
                    : pf::String();
}

// Writes into the dialog's working list, then rebuilds the node's own text. The row on screen
// keeps its old view until the controller calls UpdateRow().
void OZEditCitationNode::setPrefix(const pf::String* text) {
  if (!citation()) return;
  citation()->Prefix = WT::UnformattedSpec(false).EscapeReserved(ToMFCString(text));
  refreshDisplayText();
}

void OZEditCitationNode::setSuffix(const pf::String* text) {
  if (!citation()) return;
  citation()->Suffix = WT::UnformattedSpec(false).EscapeReserved(ToMFCString(text));
  refreshDisplayText();
}

void OZEditCitationNode::setPages(const pf::String* text) {
  if (!citation()) return;
  citation()->Pages = WT::UnformattedSpec(false).EscapeReserved(ToMFCString(text));
  refreshDisplayText();
}

// Unlike prefix, suffix and pages, a note is read and stored without escaping or unescaping.
pf::String OZEditCitationNode::note() const {
  return citation() ? EditedText(citation()->Note) : pf::String();
}

void OZEditCitationNode::setNote(const pf::AttributedString* note) {
  if (!citation()) return;
  // Just the characters are stored; the styling of the attributed text is dropped. A null note
  // empties the stored one.
  citation()->Note = note ? ToMFCString(note->string()) : CString();
  refreshDisplayText();
}

int OZEditCitationNode::excludeAuthor() const {
  return citation() ? citation()->ExcludeAuth : 0;
}

int OZEditCitationNode::excludeYear() const {
  return citation() ? citation()->ExcludeYear : 0;
}

void OZEditCitationNode::setExcludeAuthor(int value) {
  if (!citation()) return;
  citation()->ExcludeAuth = value;
  refreshDisplayText();
}

void OZEditCitationNode::setExcludeYear(int value) {
  if (!citation()) return;
  citation()->ExcludeYear = value;
  refreshDisplayText();
}

// Folds four flags into one code, which ShowDetails() uses as the index of the formatting popup's
// item. The order of the tests settles which flag wins: Hidden comes before the exclusions, and
// those before AuthorYear. With ExcludeAuth and ExcludeYear both set the result is 4, whatever
// AuthorYear says.
int OZEditCitationNode::formatting() const {
  const WT::Citation* c = citation();
  if (!c) return 0;
  if (c->Hidden) return 5;
  if (c->ExcludeAuth) return c->ExcludeYear ? 4 : 2;
  if (c->ExcludeYear) return 3;
  return c->AuthorYear ? 1 : 0;
}

// The reverse of formatting(). Every flag is written, so the one chosen before is cleared. Code 4
// sets both exclusions and clears AuthorYear and Hidden; code 0, or one outside 1 to 5, clears all
// four.
void OZEditCitationNode::setFormatting(int code) {
  WT::Citation* c = citation();
  if (!c) return;
  c->ExcludeAuth = code == 2 || code == 4 ? 1 : 0;
  c->ExcludeYear = code == 3 || code == 4 ? 1 : 0;
  c->AuthorYear = code == 1 ? 1 : 0;
  c->Hidden = code == 5 ? 1 : 0;
  refreshDisplayText();
}

void OZEditCitationNode::refreshDisplayText() {
  // A header has no citation to build a text from and keeps the one it was created with.
  if (citation()) displayText = EditedText(WT::MakeUnformatted(*citation()));
}

// Builds the preview from a flat sequence in which names and values alternate: even items are set
// in bold and followed by a colon, odd ones end the line. Four items thus give two lines.
pf::Ref<pf::AttributedString> OZEditCitationNode::preview() const {
  auto out = pf::make<pf::AttributedString>();
  // Must come before the dereference of citation() below, which is null for a header.
  if (isHeader()) return out;
  CStyledString text;
  const std::vector<CStyledString> items = WT::CitedRecordPreview(*citation());
  for (std::size_t i = 0; i < items.size(); ++i) {
    CStyledString item = items[i];
    if (i % 2 == 0) {
      for (int r = 0; r < item.runs.GetSize(); ++r)
        item.runs[r].face = kStyleBold;
      text += item;
      text += L": ";
    } else {
      text += item;
      text += L"\r";
    }
  }
  // Falls back to the system font of the same size where Lucida Grande is not installed.
  const pf::Ref<pf::Font> font =
      pf::Font::fontWithName("Lucida Grande", pf::Font::systemFontSize())
          ? pf::Font::fontWithName("Lucida Grande", pf::Font::systemFontSize())
          : pf::Font::systemFontOfSize(pf::Font::systemFontSize());
  out = attributedStringFromStyledString(text, font);
  // The colour is laid over the whole text after the conversion, so the preview follows the
  // system's text colour. An empty text has no range to colour.
  if (out->length() > 0)
    out->addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::textColor()),
                      pf::Range{0, out->length()});
  return out;
}

// ---- the cell view and the outline

OZEditCitationTableCellView::OZEditCitationTableCellView(pf::Rect frame, double inset)
    : pf::View(frame) {
  constexpr double kArrow = 20;
  // The width is held at zero or more, since a narrow column can leave less room than the arrows
  // and the inset take.
  m_textField = pf::make<pf::TextField>(
      pf::Rect(inset, 0, std::max(0.0, frame.width() - 2 * kArrow - 4 - inset), frame.height()));
  m_textField->setEditable(false);
  m_textField->setSelectable(false);
  // When the column is resized the text takes up the change, and the flexible left margin of the
  // buttons keeps them at the right edge.
  m_textField->setAutoresizingMask(pf::View::WidthSizable);
  m_upButton = pf::make<pf::Button>(pf::Rect(frame.width() - 2 * kArrow, 0, kArrow, frame.height()),
                                    pf::String(u"\u25B2"));
  m_downButton = pf::make<pf::Button>(pf::Rect(frame.width() - kArrow, 0, kArrow, frame.height()),
                                      pf::String(u"\u25BC"));
  for (pf::Button* b : {m_upButton.get(), m_downButton.get()}) {
    b->setBordered(false);
    b->setAutoresizingMask(pf::View::MinXMargin);
  }
  addSubviews({m_textField, m_upButton, m_downButton});
}

// Draws the arrows as filled triangles centred on the buttons' frames, 10 wide and 7 high, and
// paler when the button is disabled. The enabled state is read at drawing time.
void OZEditCitationTableCellView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  for (pf::Button* b : {m_upButton.get(), m_downButton.get()}) {
    const pf::Rect f = b->frame();
    const double cx = f.minX() + f.width() / 2, cy = f.minY() + f.height() / 2;
    const bool up = b == m_upButton.get();
    const pf::Ref<pf::Color> ink = b->isEnabled() ? pf::Color::textColor() : pf::Color::white(0.7);
    // Up points to the top of the view (y grows upwards here).
    context.fillPolygon(
        up ? std::vector<pf::Point>{{cx - 5, cy - 3}, {cx + 5, cy - 3}, {cx, cy + 4}}
           : std::vector<pf::Point>{{cx - 5, cy + 3}, {cx + 5, cy + 3}, {cx, cy - 4}},
        ink);
  }
}

// Looks for an arrow button under the mouse before the outline sees the click. A hit on a button
// ends here, so it is not also handled as a click on the row; everything else goes on to the base
// class.
void EditCitationOutlineView::mouseDown(const pf::Event& e) {
  const pf::Point at = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  const long row = rowAtPoint(at), column = columnAtPoint(at);
  if (row >= 0 && column >= 0) {
    // Passing false asks for a view that exists already, so a click does not create cells.
    if (pf::View* cell = viewAtColumn_row_makeIfNecessary(column, row, false)) {
      const pf::Rect frame = frameOfCellAtColumn_row(column, row);
      // The cell's own coordinates: the outline is flipped, the cell is not.
      const pf::Point inCell{at.x - frame.minX(), frame.maxY() - at.y};
      for (const pf::Ref<pf::View>& sub : cell->subviews()) {
        auto* button = dynamic_cast<pf::Button*>(sub.get());
        if (button && !button->isHidden() && button->frame().contains(inCell)) {
          // A disabled arrow still swallows the click, because the return below is outside this
          // test.
          if (button->isEnabled()) {
            // The action can reload the outline, and with it drop the cell that owns this button,
            // while performClick is still running. The extra reference keeps the button alive
            // until the call is over.
            pf::Ref<pf::Button> keep(button);
            button->performClick(button);
          }
          return;
        }
      }
    }
  }
  pf::OutlineView::mouseDown(e);
}

// Records the row under the mouse before the menu opens, and makes the outline the menu's
// delegate. That is the trail viewForSender() follows from a menu item back to this view, and from
// here to clickedRow().
pf::Ref<pf::Menu> EditCitationOutlineView::menuForEvent(const pf::Event& e) {
  const long row = rowAtPoint(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
  setClickedRow(row);
  if (rowMenu) rowMenu->setDelegate(this);
  return rowMenu;
}

// ---- the controller

EditCitationDialogController::EditCitationDialogController(CEditCitationDlg* data)
    : ModalDialogController("EditCitationDialog"), m_pData(data) {}

pf::Ref<EditCitationDialogController> EditCitationDialogController::initFromNib(
    CEditCitationDlg* data) {
  return pf::make<EditCitationDialogController>(data);
}

// The order matters. The status formats and the sort descriptors must be in place before
// RefreshList(), which uses both, and the tree must exist before a row can be selected. The
// selection observer is set up before that too, so the first selection can fill the detail fields.
void EditCitationDialogController::LoadDialogData() {
  // The popup and the two check boxes share the same place in the window. The nib starts with the
  // boxes hidden, and this case swaps them in for the popup and its label.
  if (WT::GetActiveServerID() == 1) {
    if (pf::TextField* label = m_formatLabel.get()) label->setHidden(true);
    if (pf::PopUpButton* popup = m_formatPopup.get()) popup->setHidden(true);
    if (pf::Button* b = m_excludeAuthorBtn.get()) b->setHidden(false);
    if (pf::Button* b = m_excludeYearBtn.get()) b->setHidden(false);
  }
  InitWindow();
  InitStatuBar();
  InitOutlineView();
  RefreshList();
  // A negative initial selection means that none was asked for, and the first citation is taken.
  SetSelectedCitation(m_pData->m_initialSelection < 0 ? 0 : m_pData->m_initialSelection);
}

// Returning false means that the field being edited would not give up the focus; nothing has been
// torn down at that point. There is no copying of edits here, since the nodes have written them to
// m_citations already.
bool EditCitationDialogController::SaveDialogData() {
  // A field being typed in gives its text to the citation first.
  if (pf::Window* w = window()) {
    if (!w->makeFirstResponder(nullptr)) return false;
  }
  // Drops the nodes with their pointers into the list, then has the outline reload, so that it
  // does not go on showing items of the old tree.
  m_roots.clear();
  if (EditCitationOutlineView* outline = m_outlineView.get()) outline->reloadItems();
  return true;
}

void EditCitationDialogController::InitWindow() {
  pf::Window* w = window();
  if (!w) return;
  RestoreWindowFrame("ManageCitationsWindowFrame", *w);
  WT::FormatWindowTitle(*w);
}

void EditCitationDialogController::InitStatuBar() {
  // A text that cannot be turned into UTF-8 is replaced by its key, which is itself a usable
  // English format.
  auto load = [](const char* key) { return NSLoadString(key).utf8().value_or(key); };
  m_strItemCountFormat = load("Totals: %@, %@, %@");
  // In these pairs index 0 is the plural and index 1 the singular; RefreshList() picks the
  // singular for a count of exactly 1, so zero reads "0 Citations".
  m_strGroupFormat[0] = load("%zu Citation Groups");
  m_strGroupFormat[1] = load("%zu Citation Group");
  m_strCitationFormat[0] = load("%zu Citations");
  m_strCitationFormat[1] = load("%zu Citation");
  m_strReferenceFormat[0] = load("%zu References");
  m_strReferenceFormat[1] = load("%zu Reference");
}

// Ties the keys to the columns by position, so their order here must match the column order in the
// nib. The citation column comes first, which makes the grouped tree the default view.
void EditCitationDialogController::InitOutlineView() {
  EditCitationOutlineView* outline = m_outlineView.get();
  if (!outline) return;
  const char* keys[] = {kSortKey, kCountKey, kLibraryKey};
  std::vector<SortDescriptor> descriptors;
  const auto& columns = outline->tableColumns();
  for (std::size_t i = 0; i < columns.size() && i < 3; ++i) {
    m_sort.setPrototype(*columns[i], SortDescriptor{keys[i], true});
    descriptors.push_back(SortDescriptor{keys[i], true});
  }
  // Column state kept from an earlier use replaces the default sort entirely, so the dialog may
  // well open as a flat list.
  if (auto kept = RestoreTableColumns("ManageCitationsColumns", *outline)) descriptors = *kept;
  m_sort.setDescriptors(descriptors, *outline);
  outline->setOutlineDataSource(this);
  outline->setDelegate(this);
  // The observer's block holds the controller weakly: a notification that comes after the
  // controller is gone does nothing, and the block does not keep it alive.
  pf::Weak<EditCitationDialogController> self(this);
  m_selectionObserver = pf::NotificationCenter::defaultCenter().observe(
      pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::TableView>(outline)),
      [self](const pf::Notification& n) {
        if (EditCitationDialogController* me = self.get()) me->outlineViewSelectionDidChange(n);
      });
}

// Tells whether rows are shown under group headers. Sorting by place in the document keeps groups
// together; sorting by count or library tears them apart, so those are shown flat. Just the
// leading descriptor counts, and having none means grouped.
bool EditCitationDialogController::isOutlined() const {
  const auto& d = m_sort.descriptors();
  return d.empty() || d.front().key == kSortKey || d.front().key == kDisplayTextKey;
}

bool EditCitationDialogController::isSortedAscending() const {
  const auto& d = m_sort.descriptors();
  return d.empty() || d.front().ascending;
}

// Builds new nodes from the list without changing the list itself. The grouped form has one header
// per run of equal groupIndex with the citations as children; the flat form has the citations as
// roots, sorted by the leading key.
std::vector<pf::Ref<OZEditCitationNode>> EditCitationDialogController::generateTree() {
  std::vector<pf::Ref<OZEditCitationNode>> roots;
  WT::EditedCitations& list = m_pData->m_citations;
  auto nodeOf = [&](std::size_t i) {
    WT::EditedCitation& e = list[i];
    return OZEditCitationNode::
        citationNodeWithDisplayText_citedCount_library_sortKey_EditedCitation(
            EditedText(WT::MakeUnformatted(e.citation)),
            pf::String::fromUtf8(std::to_string(e.citedCount)).value_or(pf::String()),
            EditedText(e.libraryText), static_cast<long>(i), &e);
  };
  const bool ascending = isSortedAscending();
  if (isOutlined()) {
    pf::Ref<OZEditCitationNode> header;
    int group = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // A change of groupIndex closes the header being filled and opens the next. Indexes 0, 0, 1
      // give a header with two children and one with a single child. The test for a missing header
      // opens the first group whatever its index is.
      if (!header || list[i].groupIndex != group) {
        if (header) roots.push_back(header);
        group = list[i].groupIndex;
        header = OZEditCitationNode::
            citationNodeWithDisplayText_citedCount_library_sortKey_EditedCitation(
                ToNSString(list[i].citation.DisplayText.text), pf::String(), pf::String(), group,
                nullptr);
      }
      header->children.push_back(nodeOf(i));
    }
    // The loop adds a header when the next one starts, so the last must be added here. An empty
    // list has none.
    if (header) roots.push_back(header);
    // Turns round the groups and the citations inside them, so that reading down the rows runs
    // through the list backwards.
    if (!ascending) {
      std::reverse(roots.begin(), roots.end());
      for (auto& h : roots)
        std::reverse(h->children.begin(), h->children.end());
    }
    return roots;
  }
  for (std::size_t i = 0; i < list.size(); ++i)
    roots.push_back(nodeOf(i));
  const std::string key = m_sort.descriptors().front().key;
  // The sort is stable and ties return false in both directions, so citations with equal counts or
  // libraries stay in document order even when descending.
  std::stable_sort(roots.begin(), roots.end(), [&](const auto& a, const auto& b) {
    int order = 0;
    if (key == kCountKey) {
      order = a->editedCitation()->citedCount - b->editedCitation()->citedCount;
    } else {
      // Compares code units, not by the rules of a language, so capitals and accented letters sort
      // by their code.
      order = a->library.units().compare(b->library.units());
    }
    if (order == 0) return false;
    return ascending ? order < 0 : order > 0;
  });
  return roots;
}

// Must follow any change to the list's size or order. It replaces the nodes, so node pointers
// fetched earlier are no longer usable; callers that need the selection keep its number instead.
void EditCitationDialogController::RefreshList() {
  m_roots = generateTree();
  if (EditCitationOutlineView* outline = m_outlineView.get()) {
    outline->reloadItems();
    // The new headers are new items to the outline, so they are opened here rather than left to
    // its memory of the old ones.
    for (const auto& root : m_roots)
      outline->expandItem_expandChildren(root.get(), true);
  }
  const WT::EditedCitations& list = m_pData->m_citations;
  // The sets count distinct values: two citations of the same record key add two to the citations
  // but one to the references.
  std::set<int> groups;
  std::set<std::wstring> references;
  for (const WT::EditedCitation& e : list) {
    groups.insert(e.groupIndex);
    references.insert(std::wstring(e.recordKey.View()));
  }
  auto counted = [](const std::string formats[2], std::size_t n) {
    return FillCount(formats[n == 1 ? 1 : 0], n);
  };
  const std::string status = FillThree(
      m_strItemCountFormat, counted(m_strGroupFormat, groups.size()),
      counted(m_strCitationFormat, list.size()), counted(m_strReferenceFormat, references.size()));
  if (pf::TextField* bar = m_statusBarText.get())
    bar->setStringValue(pf::String::fromUtf8(status).value_or(pf::String()));
}

void EditCitationDialogController::RefreshListRetaingSelection() {
  // The number is read first, because RefreshList() replaces the nodes it is worked out from.
  const int selected = GetSelectedCitationID();
  RefreshList();
  SetSelectedCitation(selected);
}

OZEditCitationNode* EditCitationDialogController::GetCitationNodeForRow(long row) const {
  EditCitationOutlineView* outline = m_outlineView.get();
  return outline ? dynamic_cast<OZEditCitationNode*>(outline->itemAtRow(row)) : nullptr;
}

// Leads from whatever sent an action to a view. A button is a view itself; a menu item goes by way
// of its menu, and a menu by its delegate, which menuForEvent() set to the outline.
pf::View* EditCitationDialogController::viewForSender(pf::Object* sender) const {
  if (auto* view = dynamic_cast<pf::View*>(sender)) return view;
  if (auto* item = dynamic_cast<pf::MenuItem*>(sender))
    return item->menu() ? dynamic_cast<pf::View*>(item->menu()->delegate()) : nullptr;
  if (auto* menu = dynamic_cast<pf::Menu*>(sender))
    return dynamic_cast<pf::View*>(menu->delegate());
  return nullptr;
}

// Finds the row a command is meant for, which need not be the selected one. For the row menu it is
// the row recorded at the click. For a control inside a cell, the cells are searched for the one
// that contains it.
OZEditCitationNode* EditCitationDialogController::GetCitationNodeForClickedRow(
    pf::Object* sender) const {
  EditCitationOutlineView* outline = m_outlineView.get();
  pf::View* view = viewForSender(sender);
  if (!outline || !view) return nullptr;
  // The outline itself (its row menu): the row clicked.
  if (view == outline) return GetCitationNodeForRow(outline->clickedRow());
  for (long row = 0; row < outline->numberOfRows(); ++row)
    for (long column = 0; column < outline->numberOfColumns(); ++column)
      if (pf::View* cell = outline->viewAtColumn_row_makeIfNecessary(column, row, false);
          cell && (view == cell || view->isDescendantOf(*cell)))
        return GetCitationNodeForRow(row);
  return nullptr;
}

OZEditCitationNode* EditCitationDialogController::GetSelectedCitationNode() const {
  EditCitationOutlineView* outline = m_outlineView.get();
  // The details apply to a single citation, so no row or several selected rows give null.
  if (!outline || outline->numberOfSelectedRows() != 1) return nullptr;
  return GetCitationNodeForRow(*outline->selectedRowIndexes().begin());
}

// Works out the index from the entry's address, since the list is one contiguous block. A header,
// an empty list or an address outside the list's present storage gives -1.
int EditCitationDialogController::GetCitationID(const OZEditCitationNode* node) const {
  if (!node || node->isHeader()) return -1;
  const WT::EditedCitations& list = m_pData->m_citations;
  const WT::EditedCitation* e = node->editedCitation();
  if (list.empty() || e < &list.front() || e > &list.back()) return -1;
  return static_cast<int>(e - &list.front());
}

int EditCitationDialogController::GetCitationIDForClickedRow(pf::Object* sender) const {
  const int id = GetCitationID(GetCitationNodeForClickedRow(sender));
  return id >= 0 && static_cast<std::size_t>(id) < m_pData->m_citations.size() ? id : -1;
}

int EditCitationDialogController::GetSelectedCitationID() const {
  return GetCitationID(GetSelectedCitationNode());
}

// Searches depth first, so it serves both the grouped tree and the flat list. The result is owned
// by the tree and lasts until the next rebuild.
OZEditCitationNode* EditCitationDialogController::treeNodeForCitationID_citationID(
    const std::vector<pf::Ref<OZEditCitationNode>>& nodes, int id) const {
  for (const auto& node : nodes) {
    if (GetCitationID(node.get()) == id) return node.get();
    if (OZEditCitationNode* found = treeNodeForCitationID_citationID(node->children, id))
      return found;
  }
  return nullptr;
}

void EditCitationDialogController::SetSelectedCitation(int id) {
  EditCitationOutlineView* outline = m_outlineView.get();
  if (!outline) return;
  OZEditCitationNode* node = treeNodeForCitationID_citationID(m_roots, id);
  const long row = node ? outline->rowForItem(node) : -1;
  // A citation without a row clears the selection, so the details do not stay on another one.
  if (row < 0) {
    outline->deselectAll(nullptr);
    return;
  }
  outline->selectRowIndexes_byExtendingSelection({row}, false);
  outline->scrollRowToVisible(row);
}

// Exchanges entries id and id + 1, and the nodes shown in row and row + 1. In descending order the
// upper row holds the later entry, which is why the caller passes both numbers. It repairs the
// existing nodes instead of rebuilding the tree.
void EditCitationDialogController::swapRows_firstCitationID(long row, int id) {
  WT::EditedCitations& list = m_pData->m_citations;
  if (id < 0 || static_cast<std::size_t>(id + 1) >= list.size()) return;
  const std::size_t i = static_cast<std::size_t>(id);
  std::swap(list[i], list[i + 1]);
  // The group's text stays on its first position.
  list[i].citation.DisplayText = list[i + 1].citation.DisplayText;
  list[i + 1].citation.DisplayText = CStyledString();
  OZEditCitationNode* first = GetCitationNodeForRow(row);
  OZEditCitationNode* second = GetCitationNodeForRow(row + 1);
  if (!first || !second) {
    RefreshList();
    return;
  }
  // The pointers name places in the list, and the contents of those places have just changed over.
  // Exchanging pointers and sort keys makes each node refer to the same citation as before, at its
  // new place.
  std::swap(first->sortKey, second->sortKey);
  WT::EditedCitation* pointer = first->editedCitation();
  first->setEditedCitation(second->editedCitation());
  second->setEditedCitation(pointer);
  // The node of the second row takes the first one's place.
  for (auto& header : m_roots) {
    auto a = std::find_if(header->children.begin(), header->children.end(),
                          [&](const auto& n) { return n.get() == first; });
    auto b = std::find_if(header->children.begin(), header->children.end(),
                          [&](const auto& n) { return n.get() == second; });
    if (a != header->children.end() && b != header->children.end()) std::iter_swap(a, b);
  }
  if (EditCitationOutlineView* outline = m_outlineView.get()) {
    outline->reloadItems();
    for (const auto& root : m_roots)
      outline->expandItem_expandChildren(root.get(), true);
  }
}

// Moves a citation one place earlier in the list, which is one row up when ascending and one row
// down when descending. With ids 0, 1, 2 in rows 1, 2, 3, moving id 2 swaps rows 2 and 3 and
// selects row 2. Descending, id 2 is in row 1, so rows 1 and 2 are swapped and row 2 is selected.
void EditCitationDialogController::OnCiteUp(pf::Object* sender) {
  EditCitationOutlineView* outline = m_outlineView.get();
  OZEditCitationNode* node = GetCitationNodeForClickedRow(sender);
  if (!outline || !node) return;
  const long row = outline->rowForItem(node);
  const int id = GetCitationID(node);
  // The first citation has nothing before it, hence the strict lower bound.
  if (row < 0 || !(0 < id && static_cast<std::size_t>(id) < m_pData->m_citations.size())) return;
  const bool ascending = isSortedAscending();
  outline->deselectAll(nullptr);
  swapRows_firstCitationID(ascending ? row - 1 : row, id - 1);
  outline->selectRowIndexes_byExtendingSelection({ascending ? row - 1 : row + 1}, false);
}

// The mirror of OnCiteUp(): the citation goes one place later in the list, so the pair starts at
// its own id, and the row moves down when ascending and up when descending.
void EditCitationDialogController::OnCiteDown(pf::Object* sender) {
  EditCitationOutlineView* outline = m_outlineView.get();
  OZEditCitationNode* node = GetCitationNodeForClickedRow(sender);
  if (!outline || !node) return;
  const long row = outline->rowForItem(node);
  const int id = GetCitationID(node);
  // The entry after this one must exist, as the swap takes in id + 1.
  if (row < 0 || id == -1 || static_cast<std::size_t>(id + 1) >= m_pData->m_citations.size())
    return;
  const bool ascending = isSortedAscending();
  outline->deselectAll(nullptr);
  swapRows_firstCitationID(ascending ? row : row - 1, id);
  outline->selectRowIndexes_byExtendingSelection({ascending ? row + 1 : row - 1}, false);
}

void EditCitationDialogController::OnRemoveCitation(pf::Object* sender) {
  OZEditCitationNode* node = GetCitationNodeForClickedRow(sender);
  if (!node || node->isHeader()) return;
  WT::EditedCitations& list = m_pData->m_citations;
  const int id = GetCitationID(node);
  if (id < 0) return;
  const std::size_t i = static_cast<std::size_t>(id);
  // When the citation removed is the one that carries the group's text, the next one in the same
  // group inherits it. At the end of a group there is no heir in it, and nothing is copied.
  if (i + 1 < list.size() && list[i + 1].groupIndex == list[i].groupIndex &&
      !list[i].citation.DisplayText.IsEmpty())
    list[i + 1].citation.DisplayText = list[i].citation.DisplayText;
  // Read before the erase, which shifts the later entries and leaves the nodes' pointers behind.
  const int selected = GetSelectedCitationID();
  list.erase(list.begin() + id);
  WT::UpdateCitedCounts(list);
  RefreshList();
  // The selection is kept by position and held inside the shorter list: with the last of five
  // removed while selected, min(4, 3) selects the new last one.
  SetSelectedCitation(std::min(selected, static_cast<int>(list.size()) - 1));
}

// Runs the search dialog and turns what was chosen into list entries, appended to found. False
// means cancelled; true with found still empty is possible, so callers that need a result test for
// that. The list itself is not touched.
bool EditCitationDialogController::FindCitations_citationID_Citations(const CString& search, int id,
                                                                      WT::EditedCitations& found) {
  const WT::EditedCitations& list = m_pData->m_citations;
  // The search dialog is told how many citations the group has already. CountInGroup() throws for
  // a bad id, so id must be checked by the caller.
  CCitationSearchDlg dialog(static_cast<unsigned long>(CountInGroup(list, id)));
  dialog.SetSearchText(search);
  if (dialog.DoModal() != kDialogOK) return false;
  Ovalith::CBasePtr<WT::IDocument> document = WT::IDocument::GetActiveDocument();
  const WT::EditedCitation& at = list[static_cast<std::size_t>(id)];
  for (const WT::Citation& citation : dialog.Citations()) {
    WT::EditedCitation entry;
    entry.citation = citation;
    // New entries join the group and the field of the citation they were asked for, which keeps
    // the group's entries adjacent once they are put in beside it.
    entry.groupIndex = at.groupIndex;
    entry.field = at.field;
    // A placeholder: the callers run UpdateCitedCounts() over the whole list after inserting.
    entry.citedCount = 0;
    if (document) WT::GetEmbeddedLibraryInfo(document.get(), entry);
    found.push_back(std::move(entry));
  }
  return true;
}

void EditCitationDialogController::OnInsertCitation(pf::Object* sender) {
  const int id = GetCitationIDForClickedRow(sender);
  if (id == -1) return;
  WT::EditedCitations& list = m_pData->m_citations;
  // Asked before the search opens, so a group that may take no more does not cost the user a
  // search.
  if (!WT::PreflightMaxCitationsInGroup(CountInGroup(list, id))) return;
  WT::EditedCitations found;
  if (!FindCitations_citationID_Citations(CString(), id, found)) return;
  // Goes in after the clicked citation, so the first position and its display text stay as they
  // are. With id 2 and three found, the new ones take 3 to 5 and 5 is selected.
  list.insert(list.begin() + id + 1, found.begin(), found.end());
  WT::UpdateCitedCounts(list);
  RefreshList();
  SetSelectedCitation(id + static_cast<int>(found.size()));
}

void EditCitationDialogController::OnUpdateReference(pf::Object* sender) {
  const int id = GetCitationIDForClickedRow(sender);
  if (id == -1) return;
  WT::EditedCitations& list = m_pData->m_citations;
  const WT::Citation& cited = list[static_cast<std::size_t>(id)].citation;
  // Starts the search with the author and year of the present citation, to bring up likely
  // replacements.
  const CString search(std::wstring_view(std::wstring(cited.Author.View()) + L" " +
                                         std::wstring(cited.Year.View())));
  WT::EditedCitations found;
  if (!FindCitations_citationID_Citations(search, id, found) || found.empty()) return;
  // If the citation being replaced carries the group's text, the first replacement takes it over.
  // This has to happen before the erase, while the old entry is still there to read.
  if (!list[static_cast<std::size_t>(id)].citation.DisplayText.IsEmpty())
    found.front().citation.DisplayText = list[static_cast<std::size_t>(id)].citation.DisplayText;
  // Erase and insert use the same index, so the replacements, which may be several, start where
  // the old one stood, and id then names the first of them.
  list.erase(list.begin() + id);
  list.insert(list.begin() + id, found.begin(), found.end());
  WT::UpdateCitedCounts(list);
  RefreshList();
  SetSelectedCitation(id);
}

void EditCitationDialogController::OnEditReference(pf::Object* sender) {
  OZEditCitationNode* node = GetCitationNodeForClickedRow(sender);
  if (!node || !node->isCitation()) return;
  WT::DoEditLibraryReferences(std::vector<WT::Citation>{*node->citation()});
}

// This and the next two commands go to the tools object that was built with the dialog's document
// and data object.
void EditCitationDialogController::onUpdateBibliography(pf::Object*) {
  m_pData->m_tools.OnReformat();
}

void EditCitationDialogController::onFormatBibliography(pf::Object*) {
  m_pData->m_tools.OnFormatBibliography();
}

void EditCitationDialogController::onExportEmbeddedLibrary(pf::Object*) {
  m_pData->m_tools.OnExportLibrary();
}

// Items other than the four row commands are left enabled. For those four the clicked row decides:
// removing needs just a node, and the others also refuse notes.
bool EditCitationDialogController::validateMenuItem(pf::MenuItem& item) {
  const std::string action = item.action().text();
  if (action != "OnEditReference:" && action != "OnRemoveCitation:" &&
      action != "OnInsertCitation:" && action != "OnUpdateReference:")
    return true;
  OZEditCitationNode* node = GetCitationNodeForClickedRow(item.menu());
  if (action == "OnRemoveCitation:") return node != nullptr;
  return node && !node->isNote();
}

long EditCitationDialogController::outlineView_numberOfChildrenOfItem(pf::OutlineView&,
                                                                      pf::Object* item) {
  // A null item stands for the invisible root, whose children are m_roots. The same holds in the
  // next method.
  if (!item) return static_cast<long>(m_roots.size());
  auto* node = dynamic_cast<OZEditCitationNode*>(item);
  return node ? static_cast<long>(node->children.size()) : 0;
}

pf::Ref<pf::Object> EditCitationDialogController::outlineView_child_ofItem(pf::OutlineView&,
                                                                           long index,
                                                                           pf::Object* item) {
  const auto& nodes = item ? dynamic_cast<OZEditCitationNode*>(item)->children : m_roots;
  if (index < 0 || static_cast<std::size_t>(index) >= nodes.size()) return nullptr;
  return nodes[static_cast<std::size_t>(index)];
}

bool EditCitationDialogController::outlineView_isItemExpandable(pf::OutlineView&,
                                                                pf::Object* item) {
  auto* node = dynamic_cast<OZEditCitationNode*>(item);
  // In the flat list the citations are roots without children, so nothing there can be expanded.
  return node && node->isHeader() && !node->children.empty();
}

// Builds the view for one cell. Headers fill the citation column and leave the others empty.
// Citations get arrows in the citation column while grouped and a plain label when flat, as a
// row's place there follows from the sort and not from the list.
pf::Ref<pf::View> EditCitationDialogController::outlineView_viewForTableColumn_item(
    pf::OutlineView& outline, pf::TableColumn* column, pf::Object* item) {
  auto* node = dynamic_cast<OZEditCitationNode*>(item);
  if (!node || !column) return nullptr;
  const double height = outline.rowHeight();
  // The first column's content starts past the disclosure triangle and the indentation.
  const bool first = column->identifier() == "CitationID";
  const double inset = !first             ? 0
                       : node->isHeader() ? 18
                       : isOutlined()     ? outline.indentationPerLevel() + 14
                                          : 4;
  auto label = [&](const pf::String& text, const char* identifier) {
    auto field = pf::make<pf::TextField>(
        pf::Rect(inset, 0, std::max(0.0, column->width() - inset), height), text);
    field->setEditable(false);
    field->setSelectable(false);
    field->setIdentifier(identifier);
    return field;
  };
  if (node->isHeader()) {
    if (column->identifier() != "CitationID") return nullptr;
    // The outline sets a cell view's frame: the label sits inside one, past the triangle.
    auto cell = pf::make<pf::View>(pf::Rect(0, 0, column->width(), height));
    cell->addSubview(label(node->displayText, "GroupHeader"));
    return cell;
  }
  if (column->identifier() == "CitationID") {
    if (!isOutlined()) return label(node->displayText, "Citation.DisplayText");
    auto cell =
        pf::make<OZEditCitationTableCellView>(pf::Rect(0, 0, column->width(), height), inset);
    cell->setIdentifier("Citation.DisplayText.Outlined");
    cell->textField().setStringValue(node->displayText);
    const int id = GetCitationID(node);
    const WT::EditedCitations& list = m_pData->m_citations;
    const bool ascending = isSortedAscending();
    pf::Button* down = cell->downButton();
    pf::Button* up = cell->upButton();
    down->setTarget(this);
    up->setTarget(this);
    // The arrows follow the screen, the actions follow the list. In descending order the row above
    // is the later citation, so the up arrow sends OnCiteDown: and is disabled at the group's last
    // entry instead of its first.
    down->setAction(pf::Selector(ascending ? "OnCiteDown:" : "OnCiteUp:"));
    up->setAction(pf::Selector(ascending ? "OnCiteUp:" : "OnCiteDown:"));
    down->setEnabled(!(ascending ? IsLastInGroup(list, id) : IsFirstInGroup(list, id)));
    up->setEnabled(!(ascending ? IsFirstInGroup(list, id) : IsLastInGroup(list, id)));
    // Named by the citation's place from 1, for a script.
    down->setIdentifier("down." + std::to_string(id + 1));
    up->setIdentifier("up." + std::to_string(id + 1));
    return cell;
  }
  if (column->identifier() == "CountID") return label(node->citedCount, "Citation.Count");
  if (column->identifier() == "LibraryID") return label(node->library, "Citation.Library");
  return nullptr;
}

bool EditCitationDialogController::outlineView_shouldSelectItem(pf::OutlineView&,
                                                                pf::Object* item) {
  // Headers cannot be picked by the user, since there is no citation behind them to show or edit.
  auto* node = dynamic_cast<OZEditCitationNode*>(item);
  return node && !node->isHeader();
}

bool EditCitationDialogController::outlineView_isGroupItem(pf::OutlineView&,
                                                           pf::Object* item) const {
  auto* node = dynamic_cast<OZEditCitationNode*>(item);
  return node && node->isHeader();
}

void EditCitationDialogController::outlineView_didAddRowView_forRow(pf::OutlineView&, pf::View&,
                                                                    long) {
  // Group rows draw as the outline draws its header rows.
}

void EditCitationDialogController::outlineViewSelectionDidChange(const pf::Notification&) {
  // Done before the document is touched, so the detail fields are right even if selecting the
  // field fails.
  ShowDetails();
  OZEditCitationNode* node = GetSelectedCitationNode();
  if (!node || node->isHeader() || !node->editedCitation()) return;
  // The citation's field is selected in the document; a field that is gone is reported,
  // and the dialog stays.
  try {
    pf::word::com::required(node->editedCitation()->field)->select();
  } catch (...) {
    WT::ReportCurrentException();
  }
}

// Fills the detail controls from the selected node, and empties and disables them when there is
// none. Citation fields and the note view exclude each other by the kind of node.
void EditCitationDialogController::ShowDetails() {
  // Setting a control may send a change message. While this flag is up onChangeDetail() ignores
  // it, so that values being loaded are not written back to the node halfway through.
  m_showingDetails = true;
  OZEditCitationNode* node = GetSelectedCitationNode();
  const bool citation = node && node->isCitation();
  const bool note = node && node->isNote();
  auto show = [&](pf::TextField* field, const pf::String& text, bool enabled) {
    if (!field) return;
    field->setStringValue(text);
    field->setEnabled(enabled);
  };
  show(m_prefixField.get(), citation ? node->prefix() : pf::String(), citation);
  show(m_suffixField.get(), citation ? node->suffix() : pf::String(), citation);
  show(m_pagesField.get(), citation ? node->pages() : pf::String(), citation);
  if (pf::PopUpButton* popup = m_formatPopup.get()) {
    // The index is the code from formatting(), so the popup's items must stay in the order of
    // those codes.
    popup->selectItemAtIndex(citation ? node->formatting() : 0);
    popup->setEnabled(citation);
  }
  if (pf::Button* b = m_excludeAuthorBtn.get()) {
    b->setState(citation && node->excludeAuthor() ? pf::OnState : pf::OffState);
    b->setEnabled(citation);
  }
  if (pf::Button* b = m_excludeYearBtn.get()) {
    b->setState(citation && node->excludeYear() ? pf::OnState : pf::OffState);
    b->setEnabled(citation);
  }
  if (pf::TextView* view = m_noteView.get()) {
    view->setString(note ? node->note() : pf::String());
    view->setEditable(note);
  }
  if (pf::TextView* view = m_previewView.get()) {
    if (node && !note)
      view->textStorage().setAttributedString(*node->preview());
    else
      view->setString(pf::String());
  }
  m_showingDetails = false;
}

// The cell keeps the text it was created with, so the view is discarded and a new one is asked for
// at the next drawing. The tree and the selection stay as they are.
void EditCitationDialogController::UpdateRow(OZEditCitationNode* node) {
  EditCitationOutlineView* outline = m_outlineView.get();
  if (!outline || !node) return;
  outline->forgetViewsOfItem(node);
  outline->setNeedsDisplay(true);
}

// Writes a changed control to the selected node. A sender that is a view limits the work to that
// control. Without one, the text fields and the note are all checked, while the popup and the
// check boxes are written just when they are the sender.
void EditCitationDialogController::onChangeDetail(pf::Object* sender) {
  if (m_showingDetails) return;
  OZEditCitationNode* node = GetSelectedCitationNode();
  if (!node || node->isHeader()) return;
  const pf::View* from = dynamic_cast<pf::View*>(sender);
  auto valueOf = [](pf::TextField* f) { return f ? f->stringValue() : pf::String(); };
  if (!from || from == m_prefixField.get()) {
    const pf::String text = valueOf(m_prefixField.get());
    // The comparison with the stored text avoids rewriting a citation when a field is left without
    // a change.
    if (node->isCitation() && text.units() != node->prefix().units()) node->setPrefix(&text);
  }
  if (!from || from == m_suffixField.get()) {
    const pf::String text = valueOf(m_suffixField.get());
    if (node->isCitation() && text.units() != node->suffix().units()) node->setSuffix(&text);
  }
  if (!from || from == m_pagesField.get()) {
    const pf::String text = valueOf(m_pagesField.get());
    if (node->isCitation() && text.units() != node->pages().units()) node->setPages(&text);
  }
  if (from && from == m_formatPopup.get())
    node->setFormatting(static_cast<int>(m_formatPopup->indexOfSelectedItem()));
  if (from && from == m_excludeAuthorBtn.get())
    node->setExcludeAuthor(m_excludeAuthorBtn->state() == pf::OnState);
  if (from && from == m_excludeYearBtn.get())
    node->setExcludeYear(m_excludeYearBtn->state() == pf::OnState);
  if ((!from || from == m_noteView.get()) && node->isNote() && m_noteView)
    if (m_noteView->string().units() != node->note().units() && !m_noteView->string().empty())
      node->setNote(&m_noteView->textStorage());
  UpdateRow(node);
}

void EditCitationDialogController::controlTextDidEndEditing(const pf::Notification& n) {
  // The notification's object is the field that was left, so it can stand as the sender and just
  // that field is looked at. The note view goes the same way in textDidChange(), at each change
  // instead of at the end.
  onChangeDetail(n.object().objectValue().get());
}

void EditCitationDialogController::textDidChange(const pf::Notification& n) {
  onChangeDetail(n.object().objectValue().get());
}

void EditCitationDialogController::outlineView_sortDescriptorsDidChange(
    pf::OutlineView& outline, const std::vector<SortDescriptor>& old) {
  const auto& now = m_sort.descriptors();
  const bool grouped = !now.empty() && now.front().key == kSortKey;
  const bool wasGrouped = old.empty() || old.front().key == kSortKey;
  if (grouped != wasGrouped || !grouped) {
    RefreshListRetaingSelection();
    return;
  }
  RefreshListRetaingSelection();
  if (outline.numberOfSelectedRows() == 0) SetSelectedCitation(GetSelectedCitationID());
}

void EditCitationDialogController::tableView_didClickTableColumn(pf::TableView& table,
                                                                 pf::TableColumn& column) {
  auto* outline = dynamic_cast<pf::OutlineView*>(&table);
  // Copied before columnClicked(), which changes the descriptors, so that the old and the new
  // order can be compared.
  const std::vector<SortDescriptor> old = m_sort.descriptors();
  if (outline && m_sort.columnClicked(table, column))
    outlineView_sortDescriptorsDidChange(*outline, old);
}

// Maps selector names to methods on top of the base class's table, and is built once, at first
// use. The names must match those given to the buttons, menu items and detail controls, as the
// link is made by text and the compiler cannot check it.
const pf::MethodTable& EditCitationDialogController::methods() const {
  static const auto table =
      pf::MethodTable::of<EditCitationDialogController>(ModalDialogController::classMethods())
          .action("OnCiteUp:", &EditCitationDialogController::OnCiteUp)
          .action("OnCiteDown:", &EditCitationDialogController::OnCiteDown)
          .action("OnRemoveCitation:", &EditCitationDialogController::OnRemoveCitation)
          .action("OnInsertCitation:", &EditCitationDialogController::OnInsertCitation)
          .action("OnUpdateReference:", &EditCitationDialogController::OnUpdateReference)
          .action("OnEditReference:", &EditCitationDialogController::OnEditReference)
          .action("onUpdateBibliography:", &EditCitationDialogController::onUpdateBibliography)
          .action("onFormatBibliography:", &EditCitationDialogController::onFormatBibliography)
          .action("onExportEmbeddedLibrary:",
                  &EditCitationDialogController::onExportEmbeddedLibrary)
          .action("onChangeDetail:", &EditCitationDialogController::onChangeDetail)
          .method("validateMenuItem:", &EditCitationDialogController::validateMenuItem)
          .method("tableView:didClickTableColumn:",
                  &EditCitationDialogController::tableView_didClickTableColumn);
  return table;
}

}  // namespace CocoaDialogs

namespace CocoaDialogs {

void RegisterEditCitationNibs(pf::NibRegistry& nibs) {
  nibs.add("EditCitationDialog", [](pf::NibContext& nib) {
    auto& owner = nib.owner<EditCitationDialogController>();
    constexpr double kWidth = 840, kHeight = 620;
    DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight},
                    NSLoadString("%s Edit & Manage Citations"));
    // Coordinates grow upwards: the outline starts at 276 and is 324 high, which leaves 20 below
    // the window's top at 620. InitOutlineView() relies on the order of these three columns, and
    // the cell code on their identifiers.
    auto outline =
        b.table<EditCitationOutlineView>(pf::Rect(20, 276, kWidth - 40, kHeight - 296), "citations",
                                         {{"CitationID", NSLoadString("Citation"), 560},
                                          {"CountID", NSLoadString("Cited"), 70},
                                          {"LibraryID", NSLoadString("Library"), 160}});
    outline->setRowHeight(20);
    auto menu = pf::make<pf::Menu>();
    // The items are aimed at the controller, which then finds the clicked row through the menu's
    // delegate.
    for (auto [title, action] : {std::pair{"Remove Citation", "OnRemoveCitation:"},
                                 std::pair{"Insert Citation\u2026", "OnInsertCitation:"},
                                 std::pair{"Update Reference\u2026", "OnUpdateReference:"},
                                 std::pair{"Edit Reference", "OnEditReference:"}})
      menu->addItemWithTitle(NSLoadString(title), pf::Selector(action))->setTarget(&owner);
    outline->rowMenu = menu;
    auto status = b.label(pf::Rect(20, 250, kWidth - 40, 20), pf::String(), "status");
    DialogBuilder details = b.resizing(pf::View::MaxYMargin);
    auto fieldRow = [&](double y, const char* title, const std::string& identifier) {
      details.label(pf::Rect(20, y, 82, 20), NSLoadString(title));
      auto field = details.field(pf::Rect(105, y - 2, 290, 24), identifier, "onChangeDetail:");
      // As delegate the controller hears when editing ends, so text is saved even if the field is
      // left without sending its action.
      field->setDelegate(&owner);
      return field;
    };
    auto prefix = fieldRow(214, "Prefix:", "prefix");
    auto suffix = fieldRow(186, "Suffix:", "suffix");
    auto pages = fieldRow(158, "Pages:", "pages");
    auto formatLabel =
        details.label(pf::Rect(20, 130, 82, 20), NSLoadString("Formatting:"), "formatLabel");
    auto format = details.popup(pf::Rect(105, 126, 290, 26), "formatting", "onChangeDetail:");
    // The positions are the codes 0 to 5 of formatting() and setFormatting(). An item added or
    // moved here needs the same change there.
    format->addItemsWithTitles({NSLoadString("Default"), NSLoadString("Display as: Author (Year)"),
                                NSLoadString("Exclude Author"), NSLoadString("Exclude Year"),
                                NSLoadString("Exclude Author and Year"),
                                NSLoadString("Show Only in Bibliography")});
    // Placed over the popup's spot and hidden at first. LoadDialogData() shows either these boxes
    // or the popup, not both.
    auto excludeAuthor =
        details.checkBox(pf::Rect(105, 128, 140, 20), NSLoadString("Exclude Author"),
                         "onChangeDetail:", "excludeAuthor");
    auto excludeYear = details.checkBox(pf::Rect(240, 128, 140, 20), NSLoadString("Exclude Year"),
                                        "onChangeDetail:", "excludeYear");
    excludeAuthor->setHidden(true);
    excludeYear->setHidden(true);
    details.label(pf::Rect(20, 98, 82, 20), NSLoadString("Note:"));
    auto note = details.textView(pf::Rect(105, 62, 290, 56), "note", true);
    note->setDelegate(&owner);
    auto preview = details.textView(pf::Rect(420, 62, kWidth - 440, 176), "preview", false);
    // Escape cancels and Return accepts.
    b.foot({{NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"},
            {NSLoadString("OK"), "OnOK:", kDialogOK, u"\r", "ok"}},
           true);
    DialogBuilder tools = b.resizing(pf::View::MaxXMargin | pf::View::MaxYMargin);
    tools.button(pf::Rect(100, 14, 170, 28), NSLoadString("Update Citations"),
                 "onUpdateBibliography:", 0, nullptr, "updateBibliography");
    tools.button(pf::Rect(276, 14, 170, 28), NSLoadString("Bibliography Settings\u2026"),
                 "onFormatBibliography:", 0, nullptr, "formatBibliography");
    tools.button(pf::Rect(452, 14, 140, 28), NSLoadString("Export Library\u2026"),
                 "onExportEmbeddedLibrary:", 0, nullptr, "exportLibrary");
    b.window().setDefaultResponse(kDialogOK);
    // Hands the finished controls to the controller. The block holds strong references until it
    // has run, while the controller keeps weak ones, which is why its methods test each control
    // before using it.
    nib.connect([&owner, b, outline, status, prefix, suffix, pages, formatLabel, format,
                 excludeAuthor, excludeYear, note, preview] {
      owner.setWindow(b.windowRef());
      owner.m_outlineView = pf::Weak<EditCitationOutlineView>(outline.get());
      owner.m_statusBarText = pf::Weak<pf::TextField>(status.get());
      owner.m_prefixField = pf::Weak<pf::TextField>(prefix.get());
      owner.m_suffixField = pf::Weak<pf::TextField>(suffix.get());
      owner.m_pagesField = pf::Weak<pf::TextField>(pages.get());
      owner.m_formatLabel = pf::Weak<pf::TextField>(formatLabel.get());
      owner.m_formatPopup = pf::Weak<pf::PopUpButton>(format.get());
      owner.m_excludeAuthorBtn = pf::Weak<pf::Button>(excludeAuthor.get());
      owner.m_excludeYearBtn = pf::Weak<pf::Button>(excludeYear.get());
      owner.m_noteView = pf::Weak<pf::TextView>(note.get());
      owner.m_previewView = pf::Weak<pf::TextView>(preview.get());
    });
    return true;
  });
}

}  // namespace CocoaDialogs
