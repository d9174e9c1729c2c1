/*
 * Runs a modal editor for the field names of reference types, working on its own copy of the map.
 * The pop-up chooses the type, the left table shows the generic names and the main table the
 * editable ones; both tables' sources are given a pointer to that one map. Typed text goes from
 * the cell editor to the main source, which is saved before another type is shown or OK ends the
 * session. Row 0 belongs to no field, and row n stands for entry n - 1 of the field list. The map
 * and the field list must be set before awakeFromNib runs.
 */
#include "app/preferences/Window/RefTypeEditorController.h"

#include <algorithm>

#include "HVServices/RefTypeIds.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/preferences/Window/LeftColumnRefTypeTableSource.h"
#include "app/preferences/Window/MainRefTypeTableSource.h"
#include "app/preferences/Window/MasterScrollView.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Color.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace {

using Common::localized;

constexpr double kEditorWidth = 560;
constexpr double kEditorHeight = 470;
constexpr double kColumnWidth = 240;

// m_modifiedRows keeps row numbers as text, so row 3 is "3". Adding, finding and erasing all have
// to use this same form.
std::string RowNumber(long row) {
  return std::to_string(row);
}

}  // namespace

RefTypeEditorController::RefTypeEditorController() : pf::WindowController(kNibName) {}

RefTypeEditorController::~RefTypeEditorController() = default;

void RefTypeEditorController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<RefTypeEditorController>();
    auto window =
        nib.make<pf::Window>(pf::Rect(0, 0, kEditorWidth, kEditorHeight), pf::WindowStyleTitled);
    window->setTitle(localized("Reference Types"));
    pf::View* content = window->contentView();
    auto popup = nib.make<pf::PopUpButton>(pf::Rect(300, kEditorHeight - 44, 240, 26));
    popup->setTarget(&owner);
    popup->setAction(pf::Selector("onPopupChanged:"));
    // With a height of 470 the tables are 350 high and reach from 64 to 414, which leaves 12 below
    // the pop-up at 426.
    const double tableHeight = kEditorHeight - 120;
    auto left = nib.make<PrefsTableView>(pf::Rect(0, 0, kColumnWidth, tableHeight));
    left->addTableColumn(pf::make<pf::TableColumn>("generic", kColumnWidth - 4));
    left->tableColumns()[0]->setTitle(localized("Generic"));
    auto leftScroll = nib.make<pf::ScrollView>(pf::Rect(20, 64, kColumnWidth + 4, tableHeight));
    leftScroll->setDocumentView(left);
    auto main = nib.make<PrefsTableView>(pf::Rect(0, 0, kColumnWidth, tableHeight));
    main->addTableColumn(pf::make<pf::TableColumn>("type", kColumnWidth - 4));
    main->tableColumns()[0]->setTitle(localized("Reference Type"));
    // Only the main table gets a target and an action, so a click in the generic column starts no
    // editing.
    main->setTarget(&owner);
    main->setAction(pf::Selector("onTableViewSelChanged:"));
    auto mainScroll = nib.make<MasterScrollView>(pf::Rect(300, 64, kColumnWidth + 4, tableHeight));
    mainScroll->setDocumentView(main);
    const auto button = [&](pf::Rect frame, const char* title, const char* action) {
      auto b = nib.make<pf::Button>(frame, localized(title));
      b->setTarget(&owner);
      b->setAction(pf::Selector(action));
      content->addSubview(b);
      return b;
    };
    auto defaults =
        button(pf::Rect(20, 16, 150, 28), "Refloom Defaults", "onRefloomDefaultsButton:");
    auto applyAll = button(pf::Rect(180, 16, 140, 28), "Apply to All", "onApplyToAllRefsButton:");
    auto cancel = button(pf::Rect(350, 16, 90, 28), "Cancel", "onCancelButton:");
    // Escape presses Cancel and, below, Return presses OK.
    cancel->setKeyEquivalent(u"\x1b");
    auto ok = button(pf::Rect(450, 16, 90, 28), "OK", "onOKButton:");
    ok->setKeyEquivalent(u"\r");
    content->addSubviews({popup, leftScroll, mainScroll});
    auto mainSource = nib.make<MainRefTypeTableSource>();
    auto leftSource = nib.make<LeftColumnRefTypeTableSource>();
    // The references are captured by value, so the views and sources still exist when the
    // connections are made; the owner then keeps weak references to the controls and sources.
    nib.connect([&owner, window, popup, left, leftScroll, main, mainScroll, defaults, applyAll,
                 mainSource, leftSource] {
      owner.setWindow(window);
      owner.refTypePopup = pf::Weak<pf::PopUpButton>(popup.get());
      owner.leftView = pf::Weak<pf::TableView>(left.get());
      owner.leftSSView = pf::Weak<pf::ScrollView>(leftScroll.get());
      owner.mainView = pf::Weak<PrefsTableView>(main.get());
      owner.rightSView = pf::Weak<MasterScrollView>(mainScroll.get());
      owner.m_RefloomDefaultsButton = pf::Weak<pf::Button>(defaults.get());
      owner.m_ApplyToAllButton = pf::Weak<pf::Button>(applyAll.get());
      owner.mainTableDataSource = pf::Weak<MainRefTypeTableSource>(mainSource.get());
      owner.leftTableDataSource = pf::Weak<LeftColumnRefTypeTableSource>(leftSource.get());
      main->setDataSource(mainSource.get());
      main->setDelegate(&owner);
      left->setDataSource(leftSource.get());
      left->setDelegate(leftSource.get());
      mainScroll->setSlaveTable(left.get());
    });
    return true;
  });
}

void RefTypeEditorController::setRefTypesMap_withFieldIDs_defaultRefType(
    const Refloom::RefTypesMap& map, const Refloom::RefTypeFieldList& fields,
    HVServices::ReferenceTypeID defaultRefType) {
  // The caller may pass the controller's own map or list back, and then there is nothing to copy.
  // Any other map is copied, so editing does not touch the caller's.
  if (&map != &_refTypesMap) _refTypesMap = map;
  if (&fields != &_fieldIDList) _fieldIDList = fields;
  _defaultRefType = defaultRefType;
}

void RefTypeEditorController::setGridLines(pf::TableView& table) {
  table.setGridStyleMask(pf::TableView::GridLineSolidHorizontal);
}

// Row 0 is set in bold to stand out from the field rows beneath it.
pf::Ref<pf::Font> RefTypeEditorController::tableView_willDisplayCell_forTableColumn_row(long row) {
  return row == 0 ? pf::Font::boldSystemFontOfSize(13) : pf::Font::systemFontOfSize(13);
}

// The pop-up is filled first because updateMainDataSource takes the current type from its
// selection, and the sources get the map before that type is loaded into them.
void RefTypeEditorController::awakeFromNib() {
  pf::TableView* main = mainView.get();
  pf::TableView* left = leftView.get();
  if (!main || !left) return;
  setGridLines(*main);
  left->setBackgroundColor(pf::Color::named("windowBackgroundColor"));
  setGridLines(*left);
  if (pf::PopUpButton* popup = refTypePopup.get()) {
    (void)LoadRefTypesIntoPopup(*popup, _defaultRefType, &_refTypesMap);
    // The generic type is the one shown beside the others, never edited here.
    const long generic = popup->indexOfItemWithRepresentedObject(
        pf::Value(static_cast<std::int64_t>(HVServices::RefTypes::kGeneric)));
    // Removing the item can leave the pop-up without a selection, so the next step selects the
    // first item that remains.
    if (generic >= 0) popup->removeItemAtIndex(generic);
    if (popup->indexOfSelectedItem() < 0 && popup->numberOfItems() > 0) popup->selectItemAtIndex(0);
  }
  // The source gets the address of the map, not a copy, so _refTypesMap has to stay in place as
  // long as the source is used.
  if (LeftColumnRefTypeTableSource* source = leftTableDataSource.get())
    source->initDataSource_withFieldIDs(&_refTypesMap, _fieldIDList);
  left->reloadData();
  if (MainRefTypeTableSource* source = mainTableDataSource.get())
    source->initDataSource_withFieldIDs(&_refTypesMap, _fieldIDList);
  updateMainDataSource();
  main->reloadData();
  if (pf::Button* b = m_ApplyToAllButton.get()) b->setEnabled(false);
}

// Returns 1 after OK and 0 after Cancel. A window that failed to load also gives 0, so the caller
// treats it like a cancelled edit.
long RefTypeEditorController::runModal() {
  pf::Window* w = window();
  if (!w) {
    pf::Runtime::current().log("Load of Reference Type Editor NIB failed");
    return 0;
  }
  w->center();
  const long code = pf::Application::shared().runModalForWindow(*w);
  w->orderOut();
  return code;
}

// Makes the type selected in the pop-up the current one and loads its rows. Without a selected
// item that carries an integer, the current type and the rows stay as they are.
void RefTypeEditorController::updateMainDataSource() {
  pf::PopUpButton* popup = refTypePopup.get();
  pf::MenuItem* item = popup ? popup->selectedItem() : nullptr;
  if (!item || !item->representedObject().isInteger()) return;
  m_currentRefTypeID =
      static_cast<HVServices::ReferenceTypeID>(item->representedObject().integerValue());
  if (MainRefTypeTableSource* source = mainTableDataSource.get())
    source->updateDataSource(m_currentRefTypeID);
  if (pf::Button* b = m_RefloomDefaultsButton.get()) {
    // Stays false when the engine throws, so the defaults button is off for a type that has none.
    bool modified = false;
    try {
      modified = Refloom::IsRefTypesMapModified(m_currentRefTypeID, _refTypesMap, _fieldIDList);
    } catch (short) {
      // The engine has no defaults for the type: nothing to go back to.
    }
    b->setEnabled(modified);
  }
}

// Without toTop the table is not asked to scroll, so the user's place in the list is not
// deliberately moved.
void RefTypeEditorController::reloadMainView(bool toTop) {
  if (pf::TableView* main = mainView.get()) {
    main->reloadData();
    if (toTop) main->scrollRowToVisible(0);
  }
}

// Commits the text still in the cell editor, as if editing had ended. The handlers call it before
// they save or replace rows, because typed text reaches the source only through this step. Without
// an open editor it does nothing.
void RefTypeEditorController::endRowEditing() {
  pf::TableView* main = mainView.get();
  if (!main || !main->currentEditor()) return;
  const pf::String text = main->currentEditor()->string();
  (void)control_textShouldEndEditing(*main, text);
}

void RefTypeEditorController::onPopupChanged(pf::Object*) {
  endRowEditing();
  reloadMainView(false);
  // The old type's rows have to be saved before updateMainDataSource fills the source with those
  // of the new type.
  if (MainRefTypeTableSource* source = mainTableDataSource.get()) source->save();
  updateMainDataSource();
  reloadMainView(true);
  if (pf::Button* b = m_ApplyToAllButton.get()) b->setEnabled(false);
  // The row numbers refer to the type shown before, and would mark the wrong rows as changed for
  // the new one.
  m_modifiedRows.clear();
}

bool RefTypeEditorController::rowIsModified(long row) const {
  return std::find(m_modifiedRows.begin(), m_modifiedRows.end(), RowNumber(row)) !=
         m_modifiedRows.end();
}

// The table sends this after the click has selected its row, so the selected row is the one that
// was hit.
void RefTypeEditorController::onTableViewSelChanged(pf::Object*) {
  PrefsTableView* main = mainView.get();
  if (!main) return;
  const long row = main->selectedRow();
  if (main->clickedColumn() >= 0 && row >= 0) {
    // Commits the cell edited before, which also resets m_editedRow to -1; the new row must
    // therefore be recorded after this call.
    endRowEditing();
    main->editColumn_row_withEvent_select(main->clickedColumn(), row, nullptr, false);
    m_editedRow = row;
    if (pf::TextView* editor = main->currentEditor()) {
      editor->setFieldEditor(true);
      editor->setAllowsUndo(true);
      // As the editor's delegate, this controller gets textDidChange for each change and
      // textDidEndEditing when the editor is left.
      editor->setDelegate(this);
      if (pf::Window* w = main->window()) (void)w->makeFirstResponder(editor);
    }
  }
  // Row 0 has no field that other types could share, so the button needs a field row that was
  // changed since its type was shown.
  if (pf::Button* b = m_ApplyToAllButton.get()) b->setEnabled(row > 0 && rowIsModified(row));
}

void RefTypeEditorController::controlTextDidChange() {
  // Any typing turns the button on without comparing the text with the defaults; the real
  // comparison is made in updateMainDataSource.
  if (pf::Button* b = m_RefloomDefaultsButton.get()) b->setEnabled(true);
  const long row = m_editedRow;
  // A row is listed once, however many changes are typed into it, and row 0 is never listed.
  if (row > 0 && !rowIsModified(row)) m_modifiedRows.push_back(RowNumber(row));
  if (pf::Button* b = m_ApplyToAllButton.get()) b->setEnabled(row > 0 && rowIsModified(row));
}

bool RefTypeEditorController::control_textShouldEndEditing(pf::TableView& table,
                                                           const pf::String& text) {
  // The row recorded when editing began comes first; the table's own edited row is used only when
  // none was recorded.
  const long row = m_editedRow >= 0 ? m_editedRow : table.editedRow();
  if (MainRefTypeTableSource* source = mainTableDataSource.get(); source && row >= 0)
    source->setData_forRow(text, row);
  // The text has already gone to the source, so the cell editor can be dropped, and the reload
  // then shows the row from the source.
  table.abortEditing();
  m_editedRow = -1;
  table.reloadData();
  return true;
}

void RefTypeEditorController::textDidChange(const pf::Notification&) {
  controlTextDidChange();
}

void RefTypeEditorController::textDidEndEditing(const pf::Notification&) {
  pf::TableView* main = mainView.get();
  // After a commit through endRowEditing the editor may already be gone, and there is nothing left
  // to store.
  if (!main || !main->currentEditor()) return;
  const pf::String text = main->currentEditor()->string();
  (void)control_textShouldEndEditing(*main, text);
  // Gives the keyboard focus back to the table once its editor has closed.
  if (pf::Window* w = main->window()) (void)w->makeFirstResponder(main);
}

void RefTypeEditorController::onApplyToAllRefsButton(pf::Object*) {
  endRowEditing();
  PrefsTableView* main = mainView.get();
  MainRefTypeTableSource* source = mainTableDataSource.get();
  if (!main || !source) return;
  const long row = main->selectedRow();
  // Only rows with a field pass: with 50 fields these are rows 1 to 50. Without a selection the
  // row is -1 and nothing happens.
  if (row <= 0 || static_cast<std::size_t>(row) > _fieldIDList.size()) return;
  reloadMainView(false);
  // Saves the edits in the other rows too, before updateDataSource loads the type again below.
  source->save();
  // Row 0 has no field, so the list is one behind the rows: row 3 takes entry 2.
  const HVServices::FieldID field = _fieldIDList[static_cast<std::size_t>(row - 1)];
  const std::wstring text = Common::WideText(source->dataForRow(row));
  // Writes the name into each type but the generic one, including the type on screen. The text was
  // taken from the source beforehand, so the loop does not depend on the table.
  for (auto& [type, entry] : _refTypesMap)
    if (type != HVServices::RefTypes::kGeneric) entry.fieldNames[field] = text;
  source->updateDataSource(m_currentRefTypeID);
  reloadMainView(false);
  if (pf::Button* b = m_ApplyToAllButton.get()) b->setEnabled(false);
  // Only this row loses its mark; other changed rows can still be applied to all types.
  std::erase(m_modifiedRows, RowNumber(row));
}

// Acts on the type on screen only. The source is not saved first, since its rows are about to be
// replaced by those of the map.
void RefTypeEditorController::onRefloomDefaultsButton(pf::Object*) {
  endRowEditing();
  reloadMainView(false);
  try {
    Refloom::LoadRefTypesMapWithDefault(m_currentRefTypeID, _refTypesMap, _fieldIDList);
  } catch (short) {
    // The engine has no defaults for the type: the entry stays as it was.
  }
  if (pf::PopUpButton* popup = refTypePopup.get())
    (void)LoadRefTypesIntoPopup(*popup, m_currentRefTypeID, &_refTypesMap);
  if (MainRefTypeTableSource* source = mainTableDataSource.get())
    source->updateDataSource(m_currentRefTypeID);
  reloadMainView(true);
  if (pf::Button* b = m_RefloomDefaultsButton.get()) b->setEnabled(false);
  if (pf::Button* b = m_ApplyToAllButton.get()) b->setEnabled(false);
  // The rows were loaded afresh, so none of them counts as changed any more.
  m_modifiedRows.clear();
}

// The open cell has to be committed before the save, or the last text typed would be missing from
// it.
void RefTypeEditorController::onOKButton(pf::Object*) {
  endRowEditing();
  if (MainRefTypeTableSource* source = mainTableDataSource.get()) source->save();
  pf::Application::shared().stopModalWithCode(1);
}

// Leaves the source unsaved, but does not undo what Apply to All already wrote into _refTypesMap.
// The caller has to go by the code 0 and not by the state of the map.
void RefTypeEditorController::onCancelButton(pf::Object*) {
  pf::Application::shared().stopModalWithCode(0);
}

// The table is built on the first call and shared by all instances. Its names have to match the
// selectors given in registerNibs to the letter, including the colon, for a control to reach its
// handler.
const pf::MethodTable& RefTypeEditorController::methods() const {
  static const auto t =
      pf::MethodTable::of<RefTypeEditorController>(pf::WindowController::classMethods())
          .action("onPopupChanged:", &RefTypeEditorController::onPopupChanged)
          .action("onTableViewSelChanged:", &RefTypeEditorController::onTableViewSelChanged)
          .action("onRefloomDefaultsButton:", &RefTypeEditorController::onRefloomDefaultsButton)
          .action("onApplyToAllRefsButton:", &RefTypeEditorController::onApplyToAllRefsButton)
          .action("onOKButton:", &RefTypeEditorController::onOKButton)
          .action("onCancelButton:", &RefTypeEditorController::onCancelButton);
  return t;
}
