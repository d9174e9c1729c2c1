/*
 * Shows search criteria as rows of controls and keeps them in step with a criteria model. Each
 * control carries its row number as its tag; its action reads the tag, changes the model, and then
 * either refreshes the buttons or rebuilds the rows from the model. Searching, saving and loading
 * go through the vendor when one is set and through the model otherwise. The base class also
 * handles focus, the tab order and the remembered row, while the derived class adds switching of
 * groups and tabs and term-list commands. Views exist only between installIn and uninstall.
 */
#include "app/library/Window/List/SearchTableController.h"

#include <algorithm>

#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZSearchControllerVendor.h"
#include "app/search/CSearchController.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

// Text that cannot be converted becomes an empty title, so one bad name does not stop a menu from
// loading.
pf::String text(const std::wstring& wide) {
  return pf::String::fromWide(wide).value_or(pf::String());
}

// Separators come either as the single marker or as an identifier in the reserved range, both ends
// included.
bool isSeparatorID(std::int64_t id) {
  return id == SearchCriteriaTableModel::kSeparatorID ||
         (id >= SearchCriteriaTableModel::kFirstSeparatorRangeID &&
          id <= SearchCriteriaTableModel::kLastSeparatorRangeID);
}

// A row's pop-up: its items and the one the model chose.
void load(pf::PopUpButton& popUp, const std::vector<SearchCriteriaTableModel::Item>& items,
          std::size_t chosen) {
  // Separators stay in the list and are passed on as the marker, because chosen counts them: with
  // an item, a separator and an item, the last one has index 2.
  std::vector<std::int64_t> ids;
  std::vector<std::wstring> names;
  for (const auto& item : items) {
    ids.push_back(item.separator ? SearchCriteriaTableModel::kSeparatorID : item.id);
    names.push_back(item.name);
  }
  loadIndexedItemList_withNameList(popUp, ids, names);
  popUp.selectItemAtIndex(static_cast<long>(chosen));
}

}  // namespace

// The two lists run in parallel and ids sets the length; an id with no name gets a blank title. A
// separator takes up a menu index too, which the change handlers rely on when they pass the
// selected index to the model.
void loadIndexedItemList_withNameList(pf::PopUpButton& popUp, const std::vector<std::int64_t>& ids,
                                      const std::vector<std::wstring>& names) {
  popUp.removeAllItems();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (isSeparatorID(ids[i])) {
      popUp.menu()->addItem(pf::MenuItem::separatorItem());
      continue;
    }
    popUp.addItemWithTitle(text(i < names.size() ? names[i] : std::wstring()));
    // Stored as a long long because selectItemWithIdentifier looks the item up with a value of
    // that same type.
    popUp.lastItem()->setRepresentedObject(pf::Value(static_cast<long long>(ids[i])));
    popUp.lastItem()->setTag(static_cast<long>(ids[i]));
  }
}

// An identifier that is not in the menu selects the first item, so the pop-up is not left without
// a choice.
void selectItemWithIdentifier(pf::PopUpButton& popUp, std::int64_t id) {
  const long index = popUp.indexOfItemWithRepresentedObject(pf::Value(static_cast<long long>(id)));
  popUp.selectItemAtIndex(index >= 0 ? index : 0);
}

// --- the base table

SearchTableBaseController::SearchTableBaseController(LibraryDocument* document,
                                                     LibraryRecordList& list,
                                                     CSearchController& controller)
    : m_document(document), m_list(list), m_controller(controller) {
  // The model works on the caller's controller, which is held by reference and must outlive this
  // table. Defaults are loaded at once, so the model has criteria before any view is installed.
  m_model = std::make_unique<SearchCriteriaTableModel>(controller);
  m_model->loadDefaults();
}

SearchTableBaseController::~SearchTableBaseController() = default;

// Once a vendor is set, it takes over searching, saving, loading and the defaults; with null they
// go back to the model.
void SearchTableBaseController::setSearchControllerVendor(OZSearchControllerVendor* vendor) {
  m_vendor = pf::Ref<OZSearchControllerVendor>(vendor);
}

// Gives -1 for a sender that is no view, which the row actions treat as nothing to do. Tags match
// the model's rows only because adding or removing a row rebuilds them all.
long SearchTableBaseController::rowOf(pf::Object* sender) {
  auto* view = dynamic_cast<pf::View*>(sender);
  return view ? view->tag() : -1;
}

// Builds the command bar but no criteria rows; those come with showRows or reloadData. Both views
// are held weakly, since the window's view tree owns them.
void SearchTableBaseController::installIn(pf::View& grid, pf::View& panel) {
  m_grid = pf::Weak<pf::View>(&grid);
  m_panel = pf::Weak<pf::View>(&panel);
  grid.setIdentifier(kIdentifier);
  // The bar is placed from the panel's top edge, and x moves right as controls are added: options
  // at 8, Search at 204, Clear at 282, Save at 352 and Open at 418.
  const double y = panel.frame().height() - kCommandsHeight + 2;
  double x = 8;
  auto command = [&](const char16_t* title, const char* identifier, const char* action,
                     double width) {
    auto button = pf::make<pf::Button>(pf::Rect(x, y, width, 26), pf::String(title));
    button->setIdentifier(identifier);
    button->setTarget(this);
    button->setAction(action);
    panel.addSubview(button);
    x += width + 6;
    return button;
  };
  m_options = pf::make<pf::PopUpButton>(pf::Rect(x, y, 190, 26));
  m_options->setIdentifier("searchOptions");
  m_options->setTarget(this);
  m_options->setAction("searchOptionChanged:");
  panel.addSubview(m_options);
  x += 196;
  m_search = command(u"Search", "searchButton", "search:", 72);
  m_clear = command(u"Clear", "clearSearchButton", "clearSearch:", 64);
  m_save = command(u"Save\u2026", "saveSearchButton", "saveQuery:", 60);
  m_open = command(u"Open\u2026", "openSearchButton", "loadQuery:", 60);
  updateButtons();
}

// Takes the controls out of their superviews before dropping the references, as the view tree
// would otherwise keep showing them. With the grid reference cleared, reloadData does nothing
// until the next installIn, and resetting m_rowsShown lets showRows build the rows again. The
// model is untouched, so the criteria survive.
void SearchTableBaseController::uninstall() {
  for (RowViews& row : m_rows)
    for (pf::View* v :
         std::initializer_list<pf::View*>{row.joins.get(), row.fields.get(), row.operators.get(),
                                          row.term.get(), row.add.get(), row.remove.get()})
      if (v) v->removeFromSuperview();
  m_rows.clear();
  m_rowsShown = false;
  m_selectedRow = -1;
  for (pf::Ref<pf::Button>* button : {&m_search, &m_clear, &m_save, &m_open})
    if (*button) {
      (*button)->removeFromSuperview();
      *button = nullptr;
    }
  if (m_options) m_options->removeFromSuperview();
  m_options = nullptr;
  m_grid = {};
  m_panel = {};
}

// Builds the rows on the first call only; repeated calls must not rebuild, as that would throw
// away a field being edited.
void SearchTableBaseController::showRows() {
  if (m_rowsShown) return;
  m_rowsShown = true;
  reloadData();
}

// Compares only the number of rows. A change inside a row is not noticed here and needs its own
// reloadData.
void SearchTableBaseController::loadAllRows() {
  if (m_rows.size() != m_model->numberOfRows()) reloadData();
}

// Builds one row's controls from the model and adds them to the grid. For a row out of range, or
// with no grid, it returns a RowViews with nothing in it, so users of m_rows must test each view
// for null.
SearchTableBaseController::RowViews SearchTableBaseController::tableView_viewForTableColumn_row(
    long r) {
  RowViews row;
  pf::Ref<pf::View> grid = m_grid.lock();
  if (!grid || r < 0 || static_cast<std::size_t>(r) >= m_model->numberOfRows()) return row;
  const SearchCriteriaTableModel::Row shown = m_model->FillRow(static_cast<std::size_t>(r));
  const double width = grid->frame().width();
  // The y axis runs upwards, so y is taken from the grid's height, which reloadData sets to the
  // rows' total plus 2. With three rows, row 0 sits at two row heights plus 2 and row 2 at 2.
  const double height = grid->frame().height();
  // The first row at the top.
  const double y = height - static_cast<double>(r + 1) * kRowHeight;
  const long tag = r;
  auto popUp = [&](double x, double w, const char* action) {
    auto p = pf::make<pf::PopUpButton>(pf::Rect(x, y, w, 26));
    p->setTag(tag);
    p->setTarget(this);
    p->setAction(action);
    grid->addSubview(p);
    return p;
  };
  // The join pop-up is made for each row and merely hidden where the model shows none, so it can
  // be loaded and tagged like the others.
  row.joins = popUp(8, 60, "operatorChanged:");
  load(*row.joins, shown.joins, shown.join);
  row.joins->setHidden(!shown.joinShown);
  row.fields = popUp(74, 140, "fieldChanged:");
  load(*row.fields, shown.fields, shown.field);
  row.operators = popUp(220, 150, "qualifierChanged:");
  load(*row.operators, shown.operators, shown.comparison);
  constexpr double kTermX = 376;
  // The 70 leaves room for the two buttons: a grid 600 wide gives a term of 154, "+" at 536 and
  // "-" at 566, ending at 594. Below a width of 526 the term stays at 80 and the buttons keep
  // their distance from it.
  const double termWidth = std::max(80.0, width - kTermX - 70);
  row.term = pf::make<pf::TextField>(pf::Rect(kTermX, y + 2, termWidth, 22), text(shown.text));
  row.term->setTag(tag);
  row.term->setIdentifier("searchTerm" + std::to_string(r));
  // The term field takes up the change when the grid is resized, and the flexible left margin of
  // the two buttons keeps them at the right edge, so no rebuild is needed.
  row.term->setAutoresizingMask(pf::View::WidthSizable);
  row.term->setTarget(this);
  row.term->setAction("termChanged:");
  // The delegate reports each change while typing and the action reports the finished text; both
  // end in termChanged.
  row.term->setDelegate(this);
  grid->addSubview(row.term);
  auto small = [&](double x, const char16_t* title, const char* action, bool enabled) {
    auto b = pf::make<pf::Button>(pf::Rect(x, y, 28, 26), pf::String(title));
    b->setTag(tag);
    b->setTarget(this);
    b->setAction(action);
    b->setEnabled(enabled);
    b->setAutoresizingMask(pf::View::MinXMargin);
    grid->addSubview(b);
    return b;
  };
  row.add = small(kTermX + termWidth + 6, u"+", "addRow:", shown.canAdd);
  row.remove = small(kTermX + termWidth + 36, u"-", "removeRow:", shown.canRemove);
  return row;
}

// Throws away all row views and builds them again from the model, which is how tags, positions and
// enabled states stay right after a structural change. Any control pointer taken from a row before
// the call is out of date afterwards, and text not yet passed to the model is lost.
void SearchTableBaseController::reloadData() {
  pf::Ref<pf::View> grid = m_grid.lock();
  if (!grid) return;
  m_rowsShown = true;
  for (RowViews& row : m_rows)
    for (pf::View* v :
         std::initializer_list<pf::View*>{row.joins.get(), row.fields.get(), row.operators.get(),
                                          row.term.get(), row.add.get(), row.remove.get()})
      if (v) v->removeFromSuperview();
  m_rows.clear();
  // The height has to be set before the rows are built, because each row measures its position
  // from the top of the grid.
  const double height = static_cast<double>(m_model->numberOfRows()) * kRowHeight + 2;
  grid->setFrame(
      pf::Rect(grid->frame().minX(), grid->frame().minY(), grid->frame().width(), height));
  for (long r = 0; r < numberOfRowsInTableView(); ++r)
    m_rows.push_back(tableView_viewForTableColumn_row(r));
  // After a removal the remembered row may lie past the end. It is forgotten then, so that
  // currentTextField and the term source do not work on a row that no longer exists.
  if (m_selectedRow >= numberOfRowsInTableView()) m_selectedRow = -1;
  updateButtons();
}

// Replaces the criteria shown. The focus is given up first so that an edit in progress is
// committed to the old criteria and cannot overwrite the new ones. Afterwards the focus goes to
// the first usable term field, not necessarily the one that had it.
void SearchTableBaseController::refreshSearchTable(const Common::SearchSpec& spec) {
  resetFirstResponder();
  m_model->refreshSearchTable(spec);
  reloadData();
  recalculateKeyViewLoop();
  restoreFirstResponder();
  updateButtons();
}

void SearchTableBaseController::updateButtons() {
  if (m_options) {
    std::vector<std::int32_t> ids;
    std::vector<std::wstring> names;
    // The options are fetched again each time because the list is requested for the current
    // criteria. The criteria's action serves as the index into it, with a negative value taken as
    // 0.
    m_controller.GetSearchOptionList(ids, names, m_model->searchSpec());
    const auto chosen = static_cast<std::size_t>(std::max(0, m_model->searchSpec().action));
    load(*m_options, SearchCriteriaTableModel::ItemList(ids, names), chosen);
  }
  if (m_search) m_search->setEnabled(m_model->searchEnabled());
  if (m_clear) m_clear->setEnabled(m_model->clearEnabled());
}

// Gives the term field of the remembered row, focused or not; a row whose term is hidden has none
// to offer.
pf::TextField* SearchTableBaseController::currentTextField() const {
  if (m_selectedRow < 0 || static_cast<std::size_t>(m_selectedRow) >= m_rows.size()) return nullptr;
  pf::TextField* field = m_rows[static_cast<std::size_t>(m_selectedRow)].term.get();
  return field && !field->isHidden() ? field : nullptr;
}

// Stricter than currentTextField: the field must be in use, which is what inserting text and
// validating the insert commands depend on.
pf::TextField* SearchTableBaseController::currentEditor() const {
  // The field edits while it has the focus, typed into or not.
  pf::TextField* field = currentTextField();
  pf::Window* window = field ? field->window() : nullptr;
  const bool focused = window && window->firstResponder() == field;
  return field && (field->isEditing() || focused) ? field : nullptr;
}

// The selected index goes to the model as it is, so pop-up and model must list the joins in the
// same order. No selection (-1) is read as the first item.
void SearchTableBaseController::operatorChanged(pf::Object* sender) {
  auto* popUp = dynamic_cast<pf::PopUpButton*>(sender);
  if (!popUp || rowOf(sender) < 0) return;
  m_model->operatorChanged(static_cast<std::size_t>(rowOf(sender)),
                           static_cast<std::size_t>(std::max(0L, popUp->indexOfSelectedItem())));
  updateButtons();
}

void SearchTableBaseController::fieldChanged(pf::Object* sender) {
  auto* popUp = dynamic_cast<pf::PopUpButton*>(sender);
  if (!popUp || rowOf(sender) < 0) return;
  // The index is read before the rows are rebuilt, since the rebuild removes the very pop-up that
  // sent the action.
  m_model->fieldChanged(static_cast<std::size_t>(rowOf(sender)),
                        static_cast<std::size_t>(std::max(0L, popUp->indexOfSelectedItem())));
  // The operators and the term editor follow the field.
  reloadData();
}

void SearchTableBaseController::qualifierChanged(pf::Object* sender) {
  auto* popUp = dynamic_cast<pf::PopUpButton*>(sender);
  if (!popUp || rowOf(sender) < 0) return;
  m_model->qualifierChanged(static_cast<std::size_t>(rowOf(sender)),
                            static_cast<std::size_t>(std::max(0L, popUp->indexOfSelectedItem())));
  updateButtons();
}

// Only the buttons are refreshed. Rebuilding the rows here would remove the field the user is
// typing in.
void SearchTableBaseController::termChanged(pf::Object* sender) {
  auto* field = dynamic_cast<pf::TextField*>(sender);
  if (!field || rowOf(sender) < 0) return;
  m_model->termChanged(static_cast<std::size_t>(rowOf(sender)),
                       Common::WideText(field->stringValue()));
  updateButtons();
}

// The notification's object is the edited field, so it can stand in as the sender and its tag
// still names the row.
void SearchTableBaseController::controlTextDidChange(const pf::Notification& n) {
  termChanged(n.object().objectValue().get());
}

// The model decides whether the row may be added; a refusal leaves the views alone. On success the
// rows below get new numbers, so the views are rebuilt before the key loop is joined through them.
void SearchTableBaseController::addRow(pf::Object* sender) {
  if (rowOf(sender) < 0 || !m_model->addRow(static_cast<std::size_t>(rowOf(sender)))) return;
  reloadData();
  recalculateKeyViewLoop();
}

// Works like addRow: rebuilding gives the remaining rows new tags, without which a later action
// would change the wrong row.
void SearchTableBaseController::removeRow(pf::Object* sender) {
  if (rowOf(sender) < 0 || !m_model->removeRow(static_cast<std::size_t>(rowOf(sender)))) return;
  reloadData();
  recalculateKeyViewLoop();
}

void SearchTableBaseController::searchOptionChanged(pf::Object*) {
  if (m_options)
    m_model->setSearchOption(static_cast<std::int32_t>(m_options->indexOfSelectedItem()));
}

// An invalid search does nothing at all. With a vendor, its mode decides between online and local;
// without one, the model searches the document's user database together with the list now shown,
// and stops if the document has gone.
void SearchTableBaseController::search(pf::Object*) {
  if (!isValidSearch()) return;
  if (m_vendor) {
    (void)m_vendor->search(m_model->searchSpec());
  } else {
    pf::Ref<LibraryDocument> document = m_document.lock();
    if (!document) return;
    Ovalith::CBasePtr<HVServices::IDatabase> database = document->getUserDatabase();
    (void)m_model->search(database.get(), m_list.currentRecordList());
  }
  updateButtons();
}

// The defaults come first and the clearing second, so the terms end up cleared whatever the
// defaults held. loadDefaults has already drawn its rows, hence the second reloadData. Last, the
// list goes back to the library's records.
void SearchTableBaseController::clearSearch(pf::Object* sender) {
  loadDefaults(sender);
  m_model->clearSearch();
  reloadData();
  m_list.showLibraryRecordsAgain();
}

void SearchTableBaseController::saveQuery(pf::Object*) {
  if (m_vendor) {
    // The vendor's controller saves its own copy of the criteria, so the table's must be handed
    // over first. The block captures this table, which therefore has to exist until the block has
    // run.
    m_vendor->setSearchSpec(m_model->searchSpec());
    m_vendor->saveSearchCriteria([this] { updateButtons(); });
    return;
  }
  m_model->saveQuery([this] { updateButtons(); });
}

void SearchTableBaseController::loadQuery(pf::Object*) {
  if (m_vendor) {
    // The loaded criteria land in the vendor's controller and have to be copied into the model,
    // focus handling included. On the model's own path they are there already and only the views
    // need rebuilding.
    m_vendor->loadSearchCriteria([this] { refreshSearchTable(m_vendor->getSearchSpec()); });
    return;
  }
  m_model->loadQuery([this] { reloadData(); });
}

// Hands over the criteria before saving, as saveQuery does, since the vendor would otherwise save
// the criteria its controller last held.
void SearchTableBaseController::saveDefaults(pf::Object*) {
  if (m_vendor) {
    m_vendor->setSearchSpec(m_model->searchSpec());
    (void)m_vendor->saveDefaults();
  } else {
    (void)m_model->saveDefaults();
  }
  updateButtons();
}

// The vendor loads into its controller and the table then copies from there; the model loads into
// itself, so redrawing is enough.
void SearchTableBaseController::loadDefaults(pf::Object*) {
  if (m_vendor) {
    m_vendor->loadDefaults();
    refreshSearchTable(m_vendor->getSearchSpec());
    return;
  }
  m_model->loadDefaults();
  reloadData();
}

// Replaces the selection in the focused term field, or inserts at the caret when nothing is
// selected. The model is then told directly, so the criteria include the new text without waiting
// for the edit to end.
void SearchTableBaseController::insertText(const pf::String& inserted) {
  pf::TextField* editor = currentEditor();
  if (!editor || editor->selectedRange().location == pf::Range::NotFound) return;
  editor->userReplaceCharacters(editor->selectedRange(), inserted);
  termChanged(currentTextField());
}

void SearchTableBaseController::insertReturn(pf::Object*) {
  insertText(pf::String(u"\n"));
}

void SearchTableBaseController::insertTab(pf::Object*) {
  insertText(pf::String(u"\t"));
}

// Commands are enabled by the controller's rule for the matching operation, and an action not
// named here stays enabled. The smart-group command is also hidden in modes above the group
// options. Inserting a return or a tab additionally needs a term field in use, as there is
// otherwise nowhere to put it.
bool SearchTableBaseController::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  auto operation = [&](std::int32_t op) { return m_controller.ValidateOperation(op); };
  if (action == "saveQuery:") return operation(Controller::kSaveCriteriaOperation);
  if (action == "loadQuery:") return operation(Controller::kLoadCriteriaOperation);
  if (action == "saveDefaults:") return operation(Controller::kSaveDefaultsOperation);
  if (action == "loadDefaults:") return operation(Controller::kLoadDefaultsOperation);
  if (action == "convertToSmartGroup:") {
    item.setHidden(m_controller.GetSearchOptionsMode() > Controller::kGroupOptions);
    return operation(Controller::kConvertToSmartGroupOperation);
  }
  if (action == "insertReturn:" || action == "insertTab:")
    return operation(Controller::kInsertBreakOperation) && currentEditor() != nullptr;
  return true;
}

// --- keyboard and focus

void SearchTableBaseController::keyViewsForRow_viewHandler(
    long row, const std::function<void(pf::View*)>& handler) const {
  // The order of this list is the tab order within a row. It includes a hidden join pop-up, so
  // handlers must not take each view for a visible one.
  if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return;
  const RowViews& r = m_rows[static_cast<std::size_t>(row)];
  for (pf::View* v :
       std::initializer_list<pf::View*>{r.joins.get(), r.fields.get(), r.operators.get(),
                                        r.term.get(), r.add.get(), r.remove.get()})
    if (v) handler(v);
}

// This order is the tab order of the command bar and differs from the left-to-right layout: Clear
// comes first here, although the options pop-up stands leftmost. After uninstall the list is
// empty.
std::vector<pf::View*> SearchTableBaseController::footerViews() const {
  std::vector<pf::View*> views;
  for (pf::View* v : std::initializer_list<pf::View*>{m_clear.get(), m_options.get(),
                                                      m_search.get(), m_save.get(), m_open.get()})
    if (v) views.push_back(v);
  return views;
}

// Links the root, the header views, the rows and the command bar into a closed ring. Missing rows
// are loaded first, since a view that does not exist yet could not be linked. The last view points
// back to the root; with no views at all the root points to itself.
void SearchTableBaseController::recalculateKeyViewLoop() {
  loadAllRows();
  pf::View* root = rootView();
  if (!root) return;
  pf::View* last = root;
  auto chain = [&](pf::View* v) {
    last->setNextKeyView(v);
    last = v;
  };
  for (pf::View* v : headerViews())
    chain(v);
  for (long r = 0; r < static_cast<long>(m_rows.size()); ++r)
    keyViewsForRow_viewHandler(r, chain);
  for (pf::View* v : footerViews())
    chain(v);
  last->setNextKeyView(root);
}

// Takes the first row whose term field is visible and accepts the focus, skipping rows without a
// usable one. If there is none, the focus stays where it was.
void SearchTableBaseController::makeFirstResponder() {
  pf::View* grid = m_grid.get();
  pf::Window* window = grid ? grid->window() : nullptr;
  if (!window) return;
  for (const RowViews& row : m_rows)
    if (row.term && !row.term->isHiddenOrHasHiddenAncestor() && row.term->acceptsFirstResponder()) {
      (void)window->makeFirstResponder(row.term.get());
      return;
    }
}

// Records whether the focus was inside the grid, for restoreFirstResponder to use. The flag starts
// as false, so focus elsewhere in the window is neither disturbed nor pulled into the table later.
// It becomes true only if the window agreed to give the focus up.
void SearchTableBaseController::resetFirstResponder() {
  m_focusWasInTable = false;
  pf::View* grid = m_grid.get();
  pf::Window* window = grid ? grid->window() : nullptr;
  auto* focused = window ? dynamic_cast<pf::View*>(window->firstResponder()) : nullptr;
  if (!focused || !focused->isDescendantOf(*grid)) return;
  // Ends the edit in progress, which commits its text.
  m_focusWasInTable = window->makeFirstResponder(nullptr);
}

void SearchTableBaseController::restoreFirstResponder() {
  if (!m_focusWasInTable) return;
  // Cleared before the focus moves, so one reset allows just one restore.
  m_focusWasInTable = false;
  makeFirstResponder();
}

// Returns true when the event is used up. A plain Return runs the search and goes no further. A
// plain Tab only has the key loop rebuilt and is then passed on, so the window still moves the
// focus, now along current views. Keys with a modifier pass through untouched.
bool SearchTableBaseController::filterWindowEvent(const pf::Event& event) {
  constexpr std::uint64_t kModifiers =
      pf::ShiftKeyMask | pf::ControlKeyMask | pf::OptionKeyMask | pf::CommandKeyMask;
  if (event.type != pf::EventType::KeyDown || (event.modifierFlags & kModifiers) != 0) return false;
  if (event.keyCode == kReturnKeyCode) {
    search(nullptr);
    return true;
  }
  if (event.keyCode == kTabKeyCode) recalculateKeyViewLoop();
  return false;
}

// Remembers the row that last held the focus. Focus moving outside the grid, or to the grid
// itself, leaves the row as it was, so a menu or button command can still act on it.
void SearchTableBaseController::firstResponderChanged(pf::Responder* responder) {
  auto* view = dynamic_cast<pf::View*>(responder);
  pf::View* grid = m_grid.get();
  if (!view || !grid || view == grid || !view->isDescendantOf(*grid)) return;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    bool inRow = false;
    // The handler cannot stop the walk, so matches are collected with |= and a later view does not
    // reset an earlier hit.
    keyViewsForRow_viewHandler(static_cast<long>(r), [&](pf::View* v) { inRow |= v == view; });
    if (inRow) m_selectedRow = static_cast<long>(r);
  }
}

// The names must match the strings given to setAction when the controls are made, as actions are
// looked up by name. The table is built on the first call and shared by all instances.
const pf::MethodTable& SearchTableBaseController::methods() const {
  static const auto table =
      pf::MethodTable::of<SearchTableBaseController>(pf::Object::classMethods())
          .action("operatorChanged:", &SearchTableBaseController::operatorChanged)
          .action("fieldChanged:", &SearchTableBaseController::fieldChanged)
          .action("qualifierChanged:", &SearchTableBaseController::qualifierChanged)
          .action("termChanged:", &SearchTableBaseController::termChanged)
          .action("addRow:", &SearchTableBaseController::addRow)
          .action("removeRow:", &SearchTableBaseController::removeRow)
          .action("search:", &SearchTableBaseController::search)
          .action("clearSearch:", &SearchTableBaseController::clearSearch)
          .action("saveQuery:", &SearchTableBaseController::saveQuery)
          .action("loadQuery:", &SearchTableBaseController::loadQuery)
          .action("saveDefaults:", &SearchTableBaseController::saveDefaults)
          .action("loadDefaults:", &SearchTableBaseController::loadDefaults)
          .action("insertReturn:", &SearchTableBaseController::insertReturn)
          .action("insertTab:", &SearchTableBaseController::insertTab)
          .action("searchOptionChanged:", &SearchTableBaseController::searchOptionChanged);
  return table;
}

// --- the table of a library tab

class SearchTableController::TermSource : public SearchTableController::TermSRC {
 public:
  // Answers the term-list helper from the table's remembered row and its editor. Nothing is stored
  // here, so each answer reflects the table at the time of the call.
  explicit TermSource(SearchTableController& table) : m_table(table) {}
  bool isEditableTermListField() const override {
    return m_table.selectedRow() >= 0 && m_table.rowTypeForRow(m_table.selectedRow()) == 0;
  }
  // Gives 0 as the field when no row is remembered or the row lies past the criteria's terms.
  std::int32_t termListFieldID() const override {
    const long row = m_table.selectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= m_table.searchSpec().terms.size()) return 0;
    return m_table.searchSpec().terms[static_cast<std::size_t>(row)].fieldID;
  }
  // No value means that no term field is in use, whereas an empty string means that one is in use
  // and empty.
  std::optional<pf::String> termListFieldString() const override {
    pf::TextField* editor = m_table.currentEditor();
    if (!editor) return std::nullopt;
    return editor->stringValue();
  }
  pf::Range termListFieldSelectedRange() const override {
    pf::TextField* editor = m_table.currentEditor();
    return editor ? editor->selectedRange() : pf::Range{pf::Range::NotFound, 0};
  }
  // Asks the field, not the editor, so the length is known even after the focus has left the row.
  std::size_t termListFieldLength() const override {
    pf::TextField* field = m_table.currentTextField();
    return field ? field->stringValue().length() : 0;
  }
  // The terms replace the current selection; the range passed in is the selection to set
  // afterwards and so counts positions in the new text. The model is informed last, once the field
  // has its final text.
  void insertTerms_selectedRange(const pf::String& terms, pf::Range range) override {
    pf::TextField* editor = m_table.currentEditor();
    if (!editor) return;
    editor->userReplaceCharacters(editor->selectedRange(), terms);
    editor->setSelectedRange(range);
    m_table.termChanged(m_table.currentTextField());
  }

 private:
  SearchTableController& m_table;
};

// The term source gets a table still under construction. That works because its constructor only
// keeps the reference.
SearchTableController::SearchTableController(LibraryDocument* document, LibraryRecordList& list,
                                             CSearchController& controller)
    : SearchTableBaseController(document, list, controller),
      m_termSource(std::make_unique<TermSource>(*this)),
      m_termListFieldHelper(std::make_unique<TermListFieldHelper>()) {}

// Asking the list for its vendor may create and bind one. The helper receives a plain pointer to
// the term source, which stays owned by this table.
void SearchTableController::initialize(LibraryRecordList& list) {
  setSearchControllerVendor(list.getSearchControllerVendor());
  m_termListFieldHelper->setController_document(m_termSource.get(), m_document.get());
}

SearchTableController::TermSRC& SearchTableController::termSource() {
  return *m_termSource;
}

// The table is refilled only when the controller reports that its criteria are to be shown;
// otherwise the rows stay as they are. The buttons are updated either way, because the options may
// differ for the new group.
void SearchTableController::onGroupDisplayed(const std::string& groupID, const std::wstring& name,
                                             bool restoreSearchState) {
  // The criteria go with the group being left, before the controller takes the new one.
  if (m_controller.HasDisplayedGroup() && !m_controller.IsDisplayedGroup(groupID))
    m_controller.SetSearchSpec(searchSpec());
  if (m_controller.OnGroupDisplayed(groupID, name, restoreSearchState))
    refreshSearchTable(m_controller.GetSearchSpec());
  updateButtons();
}

// In the online mode the criteria are stored with the controller for tabDidBecomeActive to bring
// back. The focus is given up first, so that text still being edited is part of what is stored.
// Listening stops in each mode, which keeps an inactive tab from reacting.
void SearchTableController::tabWillBeDeactivated() {
  if (m_controller.GetSearchOptionsMode() == Controller::kOnlineOptions) {
    resetFirstResponder();
    m_controller.SetSearchSpec(searchSpec());
    restoreFirstResponder();
  }
  m_controller.StopListening();
}

// The counterpart of tabWillBeDeactivated: the stored online criteria are shown again before
// listening resumes, so the table is up to date when the first notification arrives.
void SearchTableController::tabDidBecomeActive() {
  if (m_controller.GetSearchOptionsMode() == Controller::kOnlineOptions)
    refreshSearchTable(m_controller.GetSearchSpec());
  m_controller.StartListening();
}

void SearchTableController::convertToSmartGroup(pf::Object*) {
  (void)m_controller.ConvertToSmartGroup(searchSpec());
}

// The helper is asked first and gives no value for items that are not its own; only those reach
// the base table's rules.
bool SearchTableController::validateMenuItem(pf::MenuItem& item) {
  if (const std::optional<bool> answer = m_termListFieldHelper->validateMenuItem(item))
    return *answer;
  return SearchTableBaseController::validateMenuItem(item);
}

void SearchTableController::OnToolsTermslistsSubmenuDefaultAction(pf::Object* sender) {
  m_termListFieldHelper->OnToolsTermslistsSubmenuDefaultAction(sender);
}

void SearchTableController::OnToolsTermslistsSubmenuAction(pf::Object* sender) {
  m_termListFieldHelper->OnToolsTermslistsSubmenuAction(sender);
}

void SearchTableController::OnToolsDefineTermlists(pf::Object* sender) {
  m_termListFieldHelper->OnToolsDefineTermlists(sender);
}

void SearchTableController::OnToolsLinkTermLists(pf::Object* sender) {
  m_termListFieldHelper->OnToolsLinkTermLists(sender);
}

// Builds on the base class's table, so the row and search actions are still found for this class.
const pf::MethodTable& SearchTableController::methods() const {
  static const auto table =
      pf::MethodTable::of<SearchTableController>(SearchTableBaseController::methods())
          .action("convertToSmartGroup:", &SearchTableController::convertToSmartGroup)
          .action("OnGroupSelectTerm:", &SearchTableController::OnGroupSelectTerm)
          .action("OnTermsSubmenuUpdate:", &SearchTableController::OnTermsSubmenuUpdate)
          .action("OnToolsTermslistsSubmenuDefaultAction:",
                  &SearchTableController::OnToolsTermslistsSubmenuDefaultAction)
          .action("OnToolsTermslistsSubmenuAction:",
                  &SearchTableController::OnToolsTermslistsSubmenuAction)
          .action("OnToolsDefineTermlists:", &SearchTableController::OnToolsDefineTermlists)
          .action("OnToolsLinkTermLists:", &SearchTableController::OnToolsLinkTermLists);
  return table;
}
