/*
 * Runs a modal dialog in which the user picks the fields that feed a term list. The nib connects
 * the controls, the list's linked fields are copied into m_fieldIDs, and run then blocks until
 * onOK or onCancel ends the modal loop through finish. Adding and deleting change only m_fieldIDs,
 * from which the table draws its rows, and setControls has to follow such a change so that the
 * buttons match. Nothing is written to the term list here; run returns the chosen ids and the
 * check box state to its caller.
 */
#include "app/library/Window/TermLists/OZAddTermsFromFieldsController.h"

#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

// Returns nullopt both when the dialog can't be loaded and when the user cancels, so the caller
// can't tell the two apart. Loading must come first, because the later steps work on controls that
// the nib connects.
std::optional<OZAddTermsFromFieldsController::Choice> OZAddTermsFromFieldsController::run(
    std::int32_t listIndex, Refloom::ITermLists* lists, const pf::String& listName,
    LibraryDocument* document) {
  auto dialog = pf::make<OZAddTermsFromFieldsController>();
  if (!pf::NibRegistry::shared().load(kNibName, *dialog) || !dialog->addTermsWindow()) {
    pf::Runtime::current().log("Load of Add Terms Dialog NIB failed");
    return std::nullopt;
  }
  dialog->loadPopups();
  dialog->initDialog_termslist_termName_doc(listIndex, lists, listName, document);
  (void)pf::Application::shared().runModalForWindow(*dialog->addTermsWindow());
  dialog->addTermsWindow()->close();
  if (dialog->userCancelled()) return std::nullopt;
  // Both values are read after the window has closed, which works because the local reference
  // still keeps the controller and its controls.
  return Choice{dialog->fieldsIDs(), dialog->useSelectedRecordList()};
}

OZAddTermsFromFieldsController::~OZAddTermsFromFieldsController() {
  // The table was given this object as its data source; clearing that keeps a table that outlives
  // the controller from calling into it.
  if (pf::TableView* t = tableView.get()) t->setDataSource(nullptr);
}

void OZAddTermsFromFieldsController::loadPopups() {
  pf::PopUpButton* popup = m_addFieldButton.get();
  if (!popup) return;
  const pf::String title = Common::localized("  Add Field");
  // Only an exception of type short is absorbed here. Another type would pass through run before
  // the modal loop starts.
  try {
    (void)LoadTermListFieldsIntoPopup(*popup, &title, -1);
  } catch (short) {
    // No field list: the pull-down offers only its title; the alert is queued.
  }
}

void OZAddTermsFromFieldsController::initDialog_termslist_termName_doc(std::int32_t listIndex,
                                                                       Refloom::ITermLists* lists,
                                                                       const pf::String& listName,
                                                                       LibraryDocument* document) {
  m_sTermListName = listName;
  m_pTermsList = lists;
  m_selTermList = listIndex;
  m_pLibDoc = document;
  // Without a document the dialog counts as read-only, which disables Add, Delete and Update. This
  // must be set before setLinkedFields, since that ends in setControls.
  m_isReadOnly = !document || document->IsReadOnly();
  setLinkedFields();
  addTermtoStaticText();
  initControls();
}

void OZAddTermsFromFieldsController::addTermtoStaticText() {
  if (pf::TextField* heading = addTermsToStaticText.get())
    heading->setStringValue(
        pf::String::format(Common::localized("Add terms to \"%@\" from fields:"), m_sTermListName));
}

void OZAddTermsFromFieldsController::setLinkedFields() {
  m_pTermList = nullptr;
  // The result is ignored; whether m_pTermList was filled decides below if linked fields are read.
  if (m_pTermsList)
    (void)m_pTermsList->GetTermList(static_cast<std::int16_t>(m_selTermList), m_pTermList.Out());
  // A negative limit is raised to 0 before the cast, since -1 as size_t would become an enormous
  // capacity.
  const std::size_t capacity =
      m_pTermsList
          ? static_cast<std::size_t>(std::max<std::int16_t>(m_pTermsList->GetMaxLinkedFields(), 0))
          : 0;
  m_fieldIDs = std::make_unique<OZLinkedFieldsHelper>(capacity);
  if (m_pTermList && capacity > 0) {
    // The buffer has room for the largest number of fields a list may link, because
    // GetLinkedFields receives a bare pointer and reports the number through count.
    std::vector<std::int32_t> ids(capacity, 0);
    std::int16_t count = 0;
    HVServices::FailOnError(m_pTermList->GetLinkedFields(&count, ids.data()));
    m_fieldIDs->assign(ids.data(), static_cast<std::size_t>(std::max<std::int16_t>(count, 0)));
  }
  if (pf::TableView* t = tableView.get()) t->reloadData();
  // Comes last because it reads both the new ids and the table's selection.
  setControls();
}

void OZAddTermsFromFieldsController::setControls() {
  const bool writable = !m_isReadOnly;
  const std::size_t count = m_fieldIDs ? m_fieldIDs->ids().size() : 0;
  pf::TableView* t = tableView.get();
  // Update needs at least one field, so after the last one is deleted the dialog can only be
  // cancelled.
  if (pf::Button* b = m_updateButton.get()) b->setEnabled(count >= 1 && writable);
  if (pf::Button* b = m_deleteFieldButton.get())
    b->setEnabled(t && t->selectedRow() >= 0 && count >= 1 && writable);
  // At capacity the list takes no more fields.
  if (pf::PopUpButton* p = m_addFieldButton.get())
    p->setEnabled(m_pTermsList && writable && m_fieldIDs && !m_fieldIDs->full());
}

void OZAddTermsFromFieldsController::initControls() {
  setControls();
  pf::Button* check = m_useSelRecListCheck.get();
  if (!check) return;
  LibraryDocument* doc = m_pLibDoc.get();
  Ovalith::CBasePtr<HVServices::IRecordList> selected;
  if (doc) selected = doc->GetSelectedRecordList();
  const std::int64_t n = selected ? selected->GetCount() : 0;
  if (n > 0) {
    // The box starts ticked only for several selected references. With 3 selected it is on, with 1
    // it is off but can be ticked, and with none it is off and disabled.
    check->setState(n > 1 ? 1 : 0);
  } else {
    check->setState(0);
    check->setEnabled(false);
  }
}

void OZAddTermsFromFieldsController::onAddField(pf::Object*) {
  pf::PopUpButton* popup = m_addFieldButton.get();
  pf::MenuItem* item = popup ? popup->selectedItem() : nullptr;
  // An entry that carries no integer id, such as a bare title, adds nothing.
  if (!item || !item->representedObject().isInteger() || !m_fieldIDs) return;
  const auto id = static_cast<std::int32_t>(item->representedObject().integerValue());
  // When the helper refuses the id, the list is unchanged and neither table nor buttons need an
  // update.
  if (!m_fieldIDs->add(id)) return;
  if (pf::TableView* t = tableView.get()) t->noteNumberOfRowsChanged();
  setControls();
}

void OZAddTermsFromFieldsController::onDeleteField(pf::Object*) {
  pf::TableView* t = tableView.get();
  // Read-only is tested here too, so the rule doesn't rest on the disabled button alone.
  if (!t || !m_fieldIDs || m_isReadOnly) return;
  const long row = t->selectedRow();
  if (row < 0 || row >= static_cast<long>(m_fieldIDs->ids().size())) return;
  m_fieldIDs->removeAt(static_cast<std::size_t>(row));
  // Deleting row 1 of 3 moves the former row 2 into its place. Clearing the selection keeps that
  // field from appearing selected, and setControls then disables Delete until a row is chosen.
  t->deselectAll(nullptr);
  t->reloadData();
  setControls();
}

// Returns a copy, so the list handed to the caller outlives the dialog.
std::vector<std::int32_t> OZAddTermsFromFieldsController::fieldsIDs() const {
  return m_fieldIDs ? m_fieldIDs->ids() : std::vector<std::int32_t>();
}

bool OZAddTermsFromFieldsController::useSelectedRecordList() const {
  pf::Button* check = m_useSelRecListCheck.get();
  return check && check->state() != 0;
}

void OZAddTermsFromFieldsController::finish() {
  // Hides the window before ending the loop; run then resumes after runModalForWindow and closes
  // it.
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModal();
}

void OZAddTermsFromFieldsController::onOK(pf::Object*) {
  // The Update button's state doubles as the validity check: while it is disabled, the dialog
  // stays open. If no button is connected, the check is skipped.
  if (pf::Button* b = m_updateButton.get(); b && !b->isEnabled()) return;
  m_userCancelled = false;
  finish();
}

// Leaves m_userCancelled as it stands, because onOK is the one action that clears it.
void OZAddTermsFromFieldsController::onCancel(pf::Object*) {
  finish();
}

long OZAddTermsFromFieldsController::numberOfRowsInTableView(pf::TableView&) {
  // The table gets its data source while the nib is connected, before setLinkedFields creates
  // m_fieldIDs, so a query in between must yield 0 rows.
  return m_fieldIDs ? static_cast<long>(m_fieldIDs->ids().size()) : 0;
}

pf::Value OZAddTermsFromFieldsController::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                                  pf::TableColumn&,
                                                                                  long row) {
  if (!m_fieldIDs || row < 0 || row >= static_cast<long>(m_fieldIDs->ids().size()))
    return pf::Value();
  // Only ids are stored; the name is looked up each time a cell is drawn, under the "Generic"
  // reference type.
  return pf::Value(
      GetFieldName(m_fieldIDs->ids()[static_cast<std::size_t>(row)], "Generic").displayUtf8());
}

void OZAddTermsFromFieldsController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZAddTermsFromFieldsController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 440, 330));
    window->setTitle(localized("Update List"));
    pf::View* content = window->contentView();
    auto heading = nib.make<pf::TextField>(pf::Rect(20, 292, 400, 20));
    heading->setEditable(false);
    heading->setSelectable(false);
    auto table = nib.make<pf::TableView>(pf::Rect(0, 0, 256, 180));
    table->addTableColumn(pf::make<pf::TableColumn>("0", 256));
    auto scroll = nib.make<pf::ScrollView>(pf::Rect(20, 100, 260, 184));
    scroll->setDocumentView(table);
    auto add = nib.make<pf::PopUpButton>(pf::Rect(296, 256, 124, 26), true);
    add->setTarget(&owner);
    add->setAction(pf::Selector("onAddField:"));
    content->addSubviews({heading, scroll, add});
    const DialogButtons button(nib, owner, content);
    auto remove = button(pf::Rect(296, 220, 124, 28), localized("Delete Field"), "onDeleteField:");
    // The check box has an empty action because nothing reacts to a click; useSelectedRecordList
    // reads its state once the dialog has ended.
    auto selected = button.ofType(pf::ButtonType::Switch)(
        pf::Rect(20, 64, 400, 20), localized("Use selected references only"), "");
    (void)button(pf::Rect(230, 12, 90, 28), localized("Cancel"), "onCancel:", u"\x1b");
    // Return triggers Update and Escape triggers Cancel, through the key strings given last.
    auto update = button(pf::Rect(330, 12, 90, 28), localized("Update"), "onOK:", u"\r");
    // Hands the finished controls to the owner. The table's data source is set here as well, so
    // rows come from the controller as soon as it has ids.
    nib.connect([&owner, window, heading, table, add, remove, selected, update] {
      owner.setWindow(window);
      owner.addTermsToStaticText = heading;
      owner.tableView = table;
      owner.m_addFieldButton = add;
      owner.m_deleteFieldButton = remove;
      owner.m_useSelRecListCheck = selected;
      owner.m_updateButton = update;
      table->setDataSource(&owner);
      // The empty object value puts no limit on the sender, so selection changes of other tables
      // arrive too. The callback compares the sender with its own table before it updates the
      // buttons.
      owner.m_selectionObserver = pf::NotificationCenter::defaultCenter().observe(
          pf::TableView::SelectionDidChangeNotification, pf::Value(),
          [o = &owner](const pf::Notification& n) {
            if (n.object().objectValue().get() == o->tableView.get()) o->setControls();
          });
    });
    return true;
  });
}

const pf::MethodTable& OZAddTermsFromFieldsController::classMethods() {
  using C = OZAddTermsFromFieldsController;
  // Built once, on first use, on top of the base class's table. The action names must match the
  // selector strings in registerNibs, or a button would find no method to call.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onAddField:", &C::onAddField)
                            .action("onDeleteField:", &C::onDeleteField)
                            .action("onOK:", &C::onOK)
                            .action("onCancel:", &C::onCancel)
                            .method("secretIdentity", &C::secretIdentity);
  return t;
}

const pf::MethodTable& OZAddTermsFromFieldsController::methods() const {
  return classMethods();
}
