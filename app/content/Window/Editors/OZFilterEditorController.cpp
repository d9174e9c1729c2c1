/*
 * Runs the editor window for filters and connection files: an outline of pages on the left and the
 * chosen page on the right. The outline comes from a property list or a built-in tree whose rows
 * carry page indexes. Choosing a row stores the page on show into the document, swaps the views
 * and loads the new page, which is made on first use and then kept. A rerouter reports changes in
 * the controls so that the document is marked as edited, and is suspended while a page loads. The
 * window and its field editor choose between undoing typing and undoing document steps.
 */
#include "app/content/Window/Editors/OZFilterEditorController.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/content/Window/Editors/ConnectionEditorPages.h"
#include "app/content/Window/Editors/ContentEditorDocument.h"
#include "app/content/Window/Editors/FilterEditorPages.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZEditableTable.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Bundle.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/PlistCodec.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/UndoManager.h"

namespace {

using Common::localized;

// Shared by the window width, the outline and the position of the page box, so the three move
// together when it changes.
constexpr double kFilterOutlineWidth = 200;

// The page of each index, by kind: the filter editor's ten, the connection editor's twelve
// (its own three, the filter's import pages after them).
pf::Ref<FilterEditorPage> MakeFilterPage(int type, long index) {
  using Maker = std::function<pf::Ref<FilterEditorPage>()>;
  // The position in this table is the number written after the slash in the outline rows, so
  // "Templates/1" makes the second entry. Reordering the entries means renumbering both the
  // built-in tree and the property list. The two empty makers fill the table up to kPageCount.
  static const Maker kFilterPages[OZFilterEditorController::kPageCount] = {
      [] { return pf::make<FilterAboutPage>(); },
      [] { return pf::make<FilterTemplates>(); },
      [] { return pf::make<FilterAuthorParsingPage>(); },
      [] { return pf::make<FilterContinuationPage>(); },
      [] { return pf::make<FilterRefTypePage>(); },
      [] { return pf::make<FilterEditorParsingPage>(); },
      [] { return pf::make<FilterFieldEditPage>(); },
      [] { return pf::make<FilterMARCRecsPage>(); },
      [] { return pf::make<FilterRecLayoutPage>(); },
      [] { return pf::make<FilterSourceParsingPage>(); },
      nullptr,
      nullptr,
  };
  // Filter pages 1 to 9 are found here two places later, for example Templates at 3 and not 1.
  // Slot 6 differs in class as well: it holds ConnectionRefTypePage where the filter table has
  // FilterRefTypePage.
  static const Maker kConnectionPages[OZFilterEditorController::kPageCount] = {
      [] { return pf::make<ConnectionAboutPage>(); },
      [] { return pf::make<ConnectionSettingsPage>(); },
      [] { return pf::make<ConnectionSearchAttributes>(); },
      [] { return pf::make<FilterTemplates>(); },
      [] { return pf::make<FilterAuthorParsingPage>(); },
      [] { return pf::make<FilterContinuationPage>(); },
      [] { return pf::make<ConnectionRefTypePage>(); },
      [] { return pf::make<FilterEditorParsingPage>(); },
      [] { return pf::make<FilterFieldEditPage>(); },
      [] { return pf::make<FilterMARCRecsPage>(); },
      [] { return pf::make<FilterRecLayoutPage>(); },
      [] { return pf::make<FilterSourceParsingPage>(); },
  };
  // Tested while the index is still signed; after the cast below, -1 would become a huge offset.
  if (index < 0 || index >= OZFilterEditorController::kPageCount) return nullptr;
  const Maker& make = (type == OZFilterEditorController::kConnectionKind
                           ? kConnectionPages
                           : kFilterPages)[static_cast<std::size_t>(index)];
  // Calling an empty std::function throws, so an unused slot is turned into a null page here.
  return make ? make() : nullptr;
}

// The label of an outline string (the text before its first "/") and its page index (-1
// when it names none; a text that is no number reads as 0).
std::pair<pf::String, long> SplitFilterRow(const std::string& row) {
  // "Templates/3" splits into "Templates" and 3, while "Parsing" has no slash and gives -1. A
  // label therefore cannot contain a slash itself.
  const std::size_t slash = row.find('/');
  // Bytes that are not valid UTF-8 give an empty label, and the row keeps its index.
  const pf::String label =
      pf::String::fromUtf8(row.substr(0, slash == std::string::npos ? row.size() : slash))
          .value_or(pf::String());
  if (slash == std::string::npos) return {label, -1};
  try {
    return {label, std::stol(row.substr(slash + 1))};
  } catch (const std::logic_error&) {
    // std::logic_error covers both exceptions of std::stol, for text that is not a number and for
    // a number too large for long. Either way the row leads to page 0.
    return {label, 0};
  }
}

// Builds a nested array whose first string is the heading and whose other strings are the rows
// below it, the shape parseTree expects.
pf::Value FilterTreeGroup(std::initializer_list<const char*> rows) {
  pf::Value::Array group;
  for (const char* row : rows)
    group.emplace_back(row);
  return pf::Value(std::move(group));
}

// The key of the tree inside the property list, which is not the same as the name of the resource
// file.
const char* TreeKey(int type) {
  return type == OZFilterEditorController::kConnectionKind ? "Connection Editor" : "Filter Editor";
}

// The close item of the main menu's second menu.
pf::MenuItem* FilterCloseItem() {
  pf::Application* app = pf::Application::sharedIfAny();
  pf::Menu* bar = app ? app->mainMenu() : nullptr;
  // The item at index 1 is read next, so the bar needs at least two items.
  if (!bar || bar->numberOfItems() < 2) return nullptr;
  pf::MenuItem* file = bar->itemAtIndex(1);
  pf::Menu* menu = file ? file->submenu() : nullptr;
  if (!menu) return nullptr;
  // Matched by tag because the title is the very thing this controller rewrites. The returned
  // pointer is borrowed from the menu.
  for (const auto& item : menu->items())
    if (item->tag() == Refloom::CoreWindow::kFileCloseItemTag) return item.get();
  return nullptr;
}

}  // namespace

// --- OZFilterTextView

void OZFilterTextView::setTableView(OZEditableTable* table) {
  // Weak because the window keeps one field editor for its whole life, while the table being
  // edited may go away earlier.
  m_table = pf::Weak<pf::View>(table);
}

OZEditableTable* OZFilterTextView::tableView() const {
  // Yields null for a table that is gone, for one that was not set and for a view of another
  // class, so callers need a single test.
  return dynamic_cast<OZEditableTable*>(m_table.get());
}

void OZFilterTextView::pasteAsPlainText(pf::Object* sender) {
  OZEditableTable* table = tableView();
  // The table gets the paste first because it may take it as rows; otherwise the text goes into
  // the cell being edited.
  if (table && table->shouldHandlePaste()) {
    table->pasteAsPlainText(sender);
    return;
  }
  paste(sender);
}

void OZFilterTextView::selectAll_(pf::Object* sender) {
  if (OZEditableTable* table = tableView()) {
    // The open cell edit is ended before the rows are selected, so the typed text is committed and
    // the command acts on rows and not on characters.
    table->commitEditing();
    table->selectAll_(sender);
    return;
  }
  selectAll(sender);
}

bool OZFilterTextView::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  if (action == "pasteAsPlainText:") {
    OZEditableTable* table = tableView();
    // Offered if either route in pasteAsPlainText can take the text: the table, or an editable
    // field editor.
    return (table && table->shouldHandlePaste()) || isEditable();
  }
  // These commands are enabled whatever the selection is. An action not named here is disabled,
  // since the base class is not asked.
  return action == "cut:" || action == "delete:" || action == "copy:" || action == "paste:" ||
         action == "selectAll:";
}

const pf::MethodTable& OZFilterTextView::methods() const {
  // Starts from the text view's own table, so the inherited actions remain. "selectAll:" is bound
  // to selectAll_, which is how the menu command reaches the table before the text.
  static const auto t = pf::MethodTable::of<OZFilterTextView>(pf::TextView::classMethods())
                            .action("pasteAsPlainText:", &OZFilterTextView::pasteAsPlainText)
                            .action("selectAll:", &OZFilterTextView::selectAll_)
                            .method("validateMenuItem:", &OZFilterTextView::validateMenuItem);
  return t;
}

// --- OZFilterWindow

pf::TextView* OZFilterWindow::fieldEditor_forObject(bool create, pf::Object* object) {
  // A delegate that supplies its own field editor wins, and the window's shared editor is left
  // untouched.
  if (auto* d = dynamic_cast<pf::WindowDelegate*>(delegate()))
    if (pf::TextView* theirs = d->windowWillReturnFieldEditor_toObject(*this, object))
      return theirs;
  // Made at the first request that allows creation and shared from then on. With create false and
  // no editor yet, the result is null.
  if (create && !myFieldEditor) {
    myFieldEditor = pf::make<OZFilterTextView>();
    myFieldEditor->setFieldEditor(true);
  }
  // Set anew at each creating request. When a plain text field asks, the cast gives null and
  // clears the table of the previous edit, so paste and select all do not go to the wrong control.
  if (create && myFieldEditor) myFieldEditor->setTableView(dynamic_cast<OZEditableTable*>(object));
  return myFieldEditor.get();
}

// Returns the field editor when typing in it can be undone or redone, and null when the command
// belongs to the document's steps.
pf::TextView* OZFilterWindow::typingUndoTarget(bool redo) const {
  auto* editor = dynamic_cast<pf::TextView*>(firstResponder());
  if (!editor || !editor->isFieldEditor()) return nullptr;
  pf::UndoManager* own = editor->undoManager();
  // An editor that shares the window's undo manager has no typing history of its own, so it is
  // treated like no editor.
  if (!own || own == const_cast<OZFilterWindow*>(this)->undoManager()) return nullptr;
  return (redo ? own->canRedo() : own->canUndo()) ? editor : nullptr;
}

void OZFilterWindow::undo(pf::Object*) {
  // Holds a reference for the length of the call, in case undoing releases the window.
  pf::Ref<OZFilterWindow> keep(this);
  if (pf::TextView* typing = typingUndoTarget(false)) {
    typing->undoManager()->undo();
    return;
  }
  // What the page shows and the document does not hold yet is the newest step.
  if (auto* controller = dynamic_cast<OZFilterEditorController*>(windowController()))
    controller->updateWindow(controller->filterEditorDoc());
  // The store above may just have registered the page's unsaved changes as a step, and that step
  // is the first to be taken back.
  undoManager()->undo();
}

void OZFilterWindow::redo(pf::Object*) {
  pf::Ref<OZFilterWindow> keep(this);
  if (pf::TextView* typing = typingUndoTarget(true)) {
    typing->undoManager()->redo();
    return;
  }
  // The page is not stored first, unlike in undo: a new step registered at this point would, as
  // undo stacks usually work, discard the steps waiting to be redone.
  undoManager()->redo();
}

bool OZFilterWindow::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  if (action == "undo:" && typingUndoTarget(false)) {
    // An empty action name gives the general undo title, since typing has no named step.
    item.setTitle(pf::UndoManager::undoMenuTitleForUndoActionName(pf::String()));
    return true;
  }
  if (action == "redo:" && typingUndoTarget(true)) {
    item.setTitle(pf::UndoManager::redoMenuTitleForUndoActionName(pf::String()));
    return true;
  }
  // Changes on the page on screen become a step as soon as they are asked to be undone.
  if (action == "undo:" && isDocumentEdited() && !undoManager()->canUndo()) {
    // The undo stack is still empty, so the base class would have no step to offer. undo() stores
    // the page before it undoes, which is why the item can be enabled already.
    item.setTitle(pf::UndoManager::undoMenuTitleForUndoActionName(pf::String()));
    return true;
  }
  return pf::Window::validateMenuItem(item);
}

const pf::MethodTable& OZFilterWindow::methods() const {
  static const auto t = pf::MethodTable::of<OZFilterWindow>(pf::Window::classMethods())
                            .action("undo:", &OZFilterWindow::undo)
                            .action("redo:", &OZFilterWindow::redo)
                            .method("validateMenuItem:", &OZFilterWindow::validateMenuItem);
  return t;
}

// --- OZFilterEditorController

pf::Value OZFilterEditorController::filterProps(int type) {
  // The resource for each kind has its own file, looked up in English.lproj whatever the language;
  // the labels are translated later, in parseTree.
  const char* name = type == kConnectionKind ? "ConnectionEditorTree" : "FilterEditorTree";
  if (pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle()) {
    std::ifstream in(bundle->resourcePath() / "English.lproj" / name, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      // A missing bundle or file, text that does not decode, an absent key or a value that is not
      // an array all fall through to the built-in tree. The return copies the tree out before
      // parsed is destroyed.
      if (std::optional<pf::Value> parsed = pf::PlistCodec::decode(text.str()))
        if (const pf::Value* tree = parsed->find(TreeKey(type)); tree && tree->ifArray())
          return *tree;
    }
  }
  // The built-in trees, the same as the resources the program ships.
  pf::Value::Array tree;
  // The numbers after the slashes must match kConnectionPages. Together the two parts below name
  // each index from 0 to 11 once.
  if (type == kConnectionKind) {
    for (const char* row : {"About this Connection/0", "Connection Settings/1",
                            "Search Attributes/2", "Default Reference Type/6"})
      tree.emplace_back(row);
    // "Import Options" has no slash, so it becomes a heading without a page.
    tree.push_back(FilterTreeGroup({"Import Options", "Templates/3", "Author Parsing/4",
                                    "Editor Parsing/7", "Source Parsing/11", "Record Layout/10",
                                    "Continuation Lines/5", "Field Editing/8", "MARC Records/9"}));
  } else {
    for (const char* row : {"About this Filter/0", "Templates/1", "Reference Type/4"})
      tree.emplace_back(row);
    // With the three rows above and the group below, each filter index from 0 to 9 appears once.
    // The display order is free; the numbers are tied to kFilterPages.
    tree.push_back(
        FilterTreeGroup({"Parsing", "Author Parsing/2", "Editor Parsing/5", "Source Parsing/9"}));
    tree.push_back(FilterTreeGroup({"Records", "Record Layout/8", "Continuation Lines/3",
                                    "Field Editing/6", "MARC Records/7"}));
  }
  return pf::Value(std::move(tree));
}

std::vector<pf::Ref<FilterTreeItem>> OZFilterEditorController::parseTree(const pf::Value& array) {
  std::vector<pf::Ref<FilterTreeItem>> items;
  const pf::Value::Array* rows = array.ifArray();
  // Anything but an array gives an empty list and not an error.
  if (!rows) return items;
  for (const pf::Value& row : *rows) {
    const pf::Value::Array* group = row.ifArray();
    const std::string* text =
        group ? (group->empty() ? nullptr : (*group)[0].ifString()) : row.ifString();
    // Skips an empty group and any entry whose label is not a string; the rows after it are still
    // read.
    if (!text) continue;
    auto [label, index] = SplitFilterRow(*text);
    auto item = pf::make<FilterTreeItem>(localized(label.displayUtf8().c_str()));
    // A page that no slot holds is no page: its row shows nothing when chosen.
    item->index = index >= 0 && index < kPageCount ? index : -1;
    // A group with rows below its heading loses any index of its own. A group of one string, such
    // as ["Templates/3"], has no children and keeps index 3, so it acts as a plain row.
    if (group && group->size() > 1) {
      item->index = -1;
      // The heading is left out by starting at the second element. The recursion lets groups nest
      // to further levels.
      item->children = parseTree(pf::Value(pf::Value::Array(group->begin() + 1, group->end())));
    }
    items.push_back(item);
  }
  return items;
}

// Any kind other than kConnectionKind is taken as a filter, so later code can test for one value.
// The tree is parsed before the outline exists, because the outline asks this object for its rows.
OZFilterEditorController::OZFilterEditorController(int type)
    : m_type(type == kConnectionKind ? kConnectionKind : kFilterKind) {
  m_filterProps = filterProps(m_type);
  m_filterArray = parseTree(m_filterProps);

  // The outline spans 8 to 208 and the page box starts at 216, so 24 covers the left margin, the
  // gap and the right margin, 8 points each. The 24 in the height is 12 above and 12 below.
  const double width = kFilterOutlineWidth + FilterEditorPage::kWidth + 24;
  const double height = FilterEditorPage::kHeight + 24;
  auto window = pf::make<OZFilterWindow>(pf::Rect(0, 0, width, height));
  window->setNibName(kNibName);
  window->setTitle(localized(m_type == kConnectionKind ? "Connection Editor" : "Filter Editor"));
  auto outlineScroll = pf::make<pf::ScrollView>(pf::Rect(8, 12, kFilterOutlineWidth, height - 24));
  m_outline = pf::make<pf::OutlineView>(pf::Rect(0, 0, kFilterOutlineWidth, height - 24));
  m_outline->setIdentifier("filterEditOutlineView");
  m_outline->addTableColumn(pf::make<pf::TableColumn>("label", kFilterOutlineWidth - 4));
  m_outline->setOutlineDataSource(this);
  outlineScroll->setDocumentView(m_outline);
  m_panelBox = pf::make<pf::View>(
      pf::Rect(kFilterOutlineWidth + 16, 12, FilterEditorPage::kWidth, FilterEditorPage::kHeight));
  m_panelBox->setIdentifier("panelBox");
  window->contentView()->addSubviews({outlineScroll, m_panelBox});
  window->setDelegate(this);
  // The window reopens where a window of its kind was last closed.
  if (std::optional<pf::Value::Array> frame = Refloom::ApplicationUserDefaults().arrayForKey(
          std::string("NSWindow Frame ") + frameName());
      frame && frame->size() == 4)
    window->setFrame(pf::Rect((*frame)[0].realValue(), (*frame)[1].realValue(),
                              (*frame)[2].realValue(), (*frame)[3].realValue()));
  else
    window->center();
  setWindow(window);
  // Rows have to be loaded before they can be expanded. Passing false below opens the top level
  // and leaves deeper groups as they are.
  m_outline->reloadItems();
  for (const auto& item : m_filterArray)
    m_outline->expandItem_expandChildren(item.get(), false);
  // A click selects a row; the selection's notice switches the page.
  pf::Weak<OZFilterEditorController> self(this);
  // Limited to notices sent by this outline. The weak capture keeps the observer from holding the
  // controller alive, and lock() keeps it alive while the handler runs.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::TableView::SelectionDidChangeNotification,
      pf::Value(pf::Ref<pf::Object>(m_outline)), [self](const pf::Notification&) {
        if (auto controller = self.lock()) controller->outlineViewSelectionDidChange(nullptr);
      });

  m_actionRerouter = pf::make<ActionRerouter>();
  m_actionRerouter->setTarget(this);
  // Must match the name registered in methods(), through which the selector finds controlChanged.
  m_actionRerouter->setAction(pf::Selector("controlChanged:"));
}

OZFilterEditorController::~OZFilterEditorController() {
  // The notification center is asked only while a runtime exists, since the controller may be
  // destroyed during shutdown.
  if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
  // Ends the rerouter's link to the page view, as its target is this object.
  if (m_actionRerouter) m_actionRerouter->detachView();
}

const char* OZFilterEditorController::frameName() const {
  // One name for each kind, so the two editors remember separate frames. The constructor and
  // windowWillClose must build the same key from it.
  return m_type == kConnectionKind ? "ConnectionEditorWindow" : "FilterEditorWindow";
}

FilterEditorPage* OZFilterEditorController::page(long index) const {
  // Null also means a page that has not been chosen yet, since pages are made on demand.
  return index >= 0 && index < kPageCount ? m_controllerArray[static_cast<std::size_t>(index)].get()
                                          : nullptr;
}

void OZFilterEditorController::showWindow(pf::Object* sender) {
  pf::Window* w = window();
  if (!w) {
    pf::Runtime::current().log("Load of Filter Editor NIB failed");
    return;
  }
  // A document passed as the sender is the one to edit. Any other sender just brings the window
  // forward with its present page.
  if (auto* document = dynamic_cast<ContentEditorDocument*>(sender)) {
    m_filterEditorDoc = pf::Weak<ContentEditorDocument>(document);
    w->setTitle(document->displayName());
    // Nothing is stored from a page shown before: the first row's page loads afresh.
    if (m_currentPanel) {
      m_actionRerouter->detachView();
      if (pf::View* v = m_currentPanel->view()) v->removeFromSuperview();
    }
    // Clearing both members matters: a panel left set would be stored into the new document, and
    // an old index of 0 would make switchToPage return without loading.
    m_currentPanel.reset();
    m_currentIndex = -1;
    m_outline->selectRowIndexes_byExtendingSelection({0}, false);
    // Called directly in case row 0 was selected already and no notice is sent. If the notice came
    // too, the second call ends at the check for the same index.
    outlineViewSelectionDidChange(m_outline.get());
  }
  w->makeKeyAndOrderFront();
}

long OZFilterEditorController::outlineView_numberOfChildrenOfItem(pf::OutlineView&,
                                                                  pf::Object* item) {
  // A null item stands for the root, whose children are the top-level rows.
  if (!item) return static_cast<long>(m_filterArray.size());
  auto* row = dynamic_cast<FilterTreeItem*>(item);
  return row ? static_cast<long>(row->children.size()) : 0;
}

pf::Ref<pf::Object> OZFilterEditorController::outlineView_child_ofItem(pf::OutlineView&, long index,
                                                                       pf::Object* item) {
  const std::vector<pf::Ref<FilterTreeItem>>* rows = &m_filterArray;
  if (auto* row = dynamic_cast<FilterTreeItem*>(item)) rows = &row->children;
  // An index out of range gives null, for the root and for a group alike.
  if (index < 0 || index >= static_cast<long>(rows->size())) return nullptr;
  return (*rows)[static_cast<std::size_t>(index)];
}

bool OZFilterEditorController::outlineView_isItemExpandable(pf::OutlineView&, pf::Object* item) {
  auto* row = dynamic_cast<FilterTreeItem*>(item);
  return row && !row->children.empty();
}

pf::Value OZFilterEditorController::outlineView_objectValueForTableColumn_byItem(
    pf::Object* item) const {
  auto* row = dynamic_cast<FilterTreeItem*>(item);
  return row ? pf::Value(row->string().displayUtf8()) : pf::Value();
}

bool OZFilterEditorController::selectPage(long index) {
  // Searches the rows the outline has at this moment and skips headings with children. The result
  // is false if no row carries the index.
  for (long row = 0; row < m_outline->numberOfRows(); ++row) {
    auto* item = dynamic_cast<FilterTreeItem*>(m_outline->itemAtRow(row));
    if (item && item->index == index && item->children.empty()) {
      m_outline->selectRowIndexes_byExtendingSelection({row}, false);
      outlineViewSelectionDidChange(m_outline.get());
      return true;
    }
  }
  return false;
}

void OZFilterEditorController::outlineViewSelectionDidChange(pf::Object*) {
  const long row = m_outline->selectedRow();
  // No row is selected, so the page on show stays.
  if (row < 0) return;
  auto* item = dynamic_cast<FilterTreeItem*>(m_outline->itemAtRow(row));
  // A heading names no page: the page shown stays.
  if (!item || item->index < 0) return;
  switchToPage(item->index);
}

void OZFilterEditorController::switchToPage(long index) {
  // Choosing the current page again neither stores nor reloads it, so edits in progress are left
  // alone.
  if (index < 0 || index >= kPageCount || index == m_currentIndex) return;
  // A reference to the slot, so that a page made on the next line is kept there and found again
  // later.
  pf::Ref<FilterEditorPage>& next = m_controllerArray[static_cast<std::size_t>(index)];
  if (!next) next = MakeFilterPage(m_type, index);
  // An index whose slot holds no page shows nothing and leaves the page shown.
  if (!next) return;
  ContentEditorDocument* document = m_filterEditorDoc.get();
  if (FilterEditorPage* current = m_currentPanel.get()) {
    // The old page is stored while its view is still in the window, which lets an open edit be
    // committed. With no document nothing is stored, but the views are still swapped.
    storePanel(document);
    m_actionRerouter->detachView();
    if (current->view()) current->view()->removeFromSuperview();
  }
  // Weak because m_controllerArray owns the page.
  m_currentPanel = pf::Weak<FilterEditorPage>(next.get());
  m_currentIndex = index;
  pf::View* v = next->view();
  v->setFrame(m_panelBox->bounds());
  m_panelBox->addSubview(pf::Ref<pf::View>(v));
  // Attached before loadPanel, which suspends rerouting during the load and starts it again for
  // the view attached here.
  m_actionRerouter->attachView(*v);
  loadPanel();
}

void OZFilterEditorController::loadPanel() {
  FilterEditorPage* current = m_currentPanel.get();
  if (!current) return;
  // Filling the controls must not count as a change by the user, or opening a page would mark the
  // document as edited.
  m_actionRerouter->endRerouting();
  try {
    current->LoadData(m_filterEditorDoc.get());
  } catch (...) {
    // An engine failure while the page loads (its lists unreadable) ends the load there.
    Common::LogCaught();
  }
  // Placed after the catch so that changes are reported again even when the load failed part way.
  m_actionRerouter->beginRerouting();
}

void OZFilterEditorController::storePanel(ContentEditorDocument* document) {
  FilterEditorPage* current = m_currentPanel.get();
  // Without a page or a document there is nothing to store, so callers need not check.
  if (!current || !document) return;
  // Comes before StoreData so that text still being typed is part of what is stored.
  current->commitEditing();
  document->beginChanges();
  try {
    current->StoreData(document);
  } catch (...) {
    // The failure is logged and goes no further, so endChanges below still matches beginChanges.
    Common::LogCaught();
  }
  document->endChanges();
}

void OZFilterEditorController::updateWindow(ContentEditorDocument* document) {
  // A null argument means the document on show.
  storePanel(document ? document : m_filterEditorDoc.get());
}

void OZFilterEditorController::refreshWindow(ContentEditorDocument*) {
  // Loads first and clears the edited mark afterwards, so the page and the document end up
  // agreeing. The window is marked directly when there is no document.
  loadPanel();
  if (ContentEditorDocument* document = m_filterEditorDoc.get())
    document->setDocumentEdited(false);
  else if (pf::Window* w = window())
    w->setDocumentEdited(false);
}

void OZFilterEditorController::showChangedSettings(ContentEditorDocument*) {
  // Unlike refreshWindow, this leaves the edited mark as it is.
  loadPanel();
}

void OZFilterEditorController::controlChanged(pf::Object*) {
  // The target of the rerouter: it sets the mark and stores nothing. The values reach the document
  // at the next page switch, undo or updateWindow.
  if (ContentEditorDocument* document = m_filterEditorDoc.get())
    document->setDocumentEdited(true);
  else if (pf::Window* w = window())
    w->setDocumentEdited(true);
}

std::optional<bool> OZFilterEditorController::windowShouldClose(pf::Window&) {
  ContentEditorDocument* document = m_filterEditorDoc.get();
  // With no document or no edits the window closes without a question.
  if (!document || !document->isDocumentEdited()) return true;
  // Keeps the document alive through the alert and the save, since the member is only a weak
  // reference.
  pf::Ref<ContentEditorDocument> keep(document);
  const long answer = OZBasicAlert(
      pf::String(u"Refloom"),
      pf::String::format(localized("IDS_CONTENT_SAVE_CHANGES"), document->displayName()),
      localized("Save"), localized("Cancel"), localized("Don't Save"));
  // 0 is Cancel and keeps the window open; -1 is Don't Save and lets it close. Any other answer
  // goes on to save.
  if (answer == 0) return false;
  if (answer == -1) return true;
  // Starts as false, so a save that does not succeed leaves the window open with its changes.
  bool saved = false;
  document->saveDocumentWithDelegate_didSaveSelector_contextInfo(
      [&saved](ContentEditorDocument& doc, bool didSave, long context) {
        saved = didSave;
        // The callback takes the place of the document's own handler, so the result is passed on
        // to it here.
        doc.document_didSave_contextInfo(didSave, context);
      },
      0);
  return saved;
}

void OZFilterEditorController::windowWillClose(const pf::Notification&) {
  pf::Window* w = window();
  if (!w) return;
  // The order x, y, width, height is the one the constructor reads back; it ignores an array that
  // does not have four elements.
  const pf::Rect f = w->frame();
  (void)Refloom::ApplicationUserDefaults().setObject(
      std::string("NSWindow Frame ") + frameName(),
      pf::Value(pf::Value::Array{pf::Value(f.origin.x), pf::Value(f.origin.y),
                                 pf::Value(f.size.width), pf::Value(f.size.height)}));
  // Restores the general title, since the window that gave the item its name is going away.
  if (pf::MenuItem* item = FilterCloseItem()) item->setTitle(localized("Close"));
}

void OZFilterEditorController::windowDidBecomeMain(const pf::Notification&) {
  // Names the kind in the menu while this window is the main one; windowDidResignMain puts the
  // plain title back.
  if (pf::MenuItem* item = FilterCloseItem())
    item->setTitle(localized(m_type == kConnectionKind ? "Close Connection" : "Close Filter"));
}

void OZFilterEditorController::windowDidResignMain(const pf::Notification&) {
  if (pf::MenuItem* item = FilterCloseItem()) item->setTitle(localized("Close"));
}

pf::String OZFilterEditorController::secretIdentity() const {
  const long row = m_outline->selectedRow();
  auto* item = row >= 0 ? dynamic_cast<FilterTreeItem*>(m_outline->itemAtRow(row)) : nullptr;
  pf::Window* w = m_outline->window();
  // With no row selected, or with a heading selected, the window's title is used, or an empty
  // string if the outline is in no window.
  if (!item || item->index < 0) return w ? w->title() : pf::String();
  // The prefix is the same for both kinds: with the Templates row selected and an untranslated
  // label, the result is "Filter Templates".
  return pf::String::format(pf::String(u"Filter %@"), item->string());
}

const pf::MethodTable& OZFilterEditorController::methods() const {
  // Built once on first use, on top of the window controller's table. Renaming "controlChanged:"
  // here without changing the constructor would cut off the rerouter.
  static const auto t =
      pf::MethodTable::of<OZFilterEditorController>(pf::WindowController::classMethods())
          .action("outlineViewSelectionDidChange:",
                  &OZFilterEditorController::outlineViewSelectionDidChange)
          .action("controlChanged:", &OZFilterEditorController::controlChanged);
  return t;
}
