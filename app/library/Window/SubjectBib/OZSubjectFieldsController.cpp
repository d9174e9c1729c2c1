/*
 * Lets the user choose the fields that supply the terms and stores the choice in the shared
 * SubjectBibController. Loading the nib builds the data source and the controls, then
 * loadDialogData selects the rows of the last run and the modal loop starts. OK writes the dialog
 * back before it stops the loop, while Cancel stops it with the settings untouched. Rows and field
 * ids are translated into each other by the data source, whose two vectors run in parallel.
 */
#include "app/library/Window/SubjectBib/OZSubjectFieldsController.h"

#include "Coreshelf/OZHelpContext.h"
#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IString.h"
#include "HVServices/RefTypeIds.h"
#include "Ovalith/CBasePtr.h"
#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

// --- the fields

OZSubjectFieldsDataSource::OZSubjectFieldsDataSource() {
  // Row 0 is put in by hand; the generic type's own fields follow from row 1. Each field id is
  // pushed together with one name, so that an index means the same field in both vectors.
  m_fieldVector.push_back(HVServices::Fields::kType);
  m_nameVector.push_back(Common::localized("Reference Type").displayUtf8());
  HVServices::HVResult why = 0;
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table = GetReferenceTypeTable(&why);
  HVServices::FailOnError(static_cast<std::int16_t>(why));
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> generic;
  HVServices::FailOnError(table->GetTypeByNumber(HVServices::RefTypes::kGeneric, generic.Out()));
  HVServices::FieldID field = 0;
  HVServices::FailOnError(generic->GetFirstField(&field));
  // The engine's list of fields ends with id 0, so 0 is not stored by this loop and can mean "no
  // field" in fieldAtIndex.
  while (field != 0) {
    Ovalith::CBasePtr<HVServices::IString> name;
    HVServices::FailOnError(generic->GetFieldLabel(field, name.Out()));
    m_fieldVector.push_back(field);
    // A missing label becomes an empty name and not a skipped one, which would shift the names of
    // the later rows against their ids.
    m_nameVector.push_back(name && name->c_str() ? name->c_str() : "");
    HVServices::FailOnError(generic->GetNextField(field, &field));
  }
}

long OZSubjectFieldsDataSource::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_fieldVector.size());
}

// The column is not looked at, since the table has a single one. A row outside the names gives an
// empty value.
pf::Value OZSubjectFieldsDataSource::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                             pf::TableColumn&,
                                                                             long row) {
  if (row < 0 || row >= static_cast<long>(m_nameVector.size())) return {};
  return pf::Value(m_nameVector[static_cast<std::size_t>(row)]);
}

HVServices::FieldID OZSubjectFieldsDataSource::fieldAtIndex(long row) const {
  return row >= 0 && row < static_cast<long>(m_fieldVector.size())
             ? m_fieldVector[static_cast<std::size_t>(row)]
             : 0;
}

// Searches from the top and gives the first match, or -1 when the generic type has no such field.
long OZSubjectFieldsDataSource::indexOfField(HVServices::FieldID field) const {
  for (std::size_t i = 0; i < m_fieldVector.size(); ++i)
    if (m_fieldVector[i] == field) return static_cast<long>(i);
  return -1;
}

// --- the dialog

bool OZSubjectFieldsController::DoSubjectFieldsDialog() {
  auto dialog = pf::make<OZSubjectFieldsController>();
  try {
    // The load runs the builder from registerNibs, whose data source may throw the engine's code
    // as a short; the catch below turns that into "not shown".
    if (!pf::NibRegistry::shared().load(kNibName, *dialog) || !dialog->window()) {
      pf::Runtime::current().log("Load of Subject Fields Dialog NIB failed");
      return true;
    }
  } catch (short) {
    // The fields could not be listed; the engine's failure is reported.
    return true;
  }
  // The selection must be restored first, because enableButtons sets OK from the number of
  // selected rows.
  dialog->loadDialogData();
  dialog->enableButtons();
  const long code = pf::Application::shared().runModalForWindow(*dialog->window());
  dialog->window()->close();
  // The codes come from the two buttons: OK stops with 0 and gives false, Cancel stops with 1 and
  // gives true.
  return code != 0;
}

void OZSubjectFieldsController::loadDialogData() {
  const SubjectBibController& c = SubjectBibController::GetInstance();
  if (pf::Button* b = listAuthorCheckbox.get()) b->setState(c.m_authorsSeparate ? 1 : 0);
  if (pf::Button* b = otherFieldsCheckbox.get()) b->setState(c.m_othersSeparate ? 1 : 0);
  // The fields of the last run are chosen again.
  pf::TableView* table = subjectFieldsTableView.get();
  if (!table || !subjectFieldsDataSource) return;
  // Rows are collected before selecting, so the old choice goes in as one selection. A remembered
  // field that is no longer listed gives -1 and is dropped: with fields found at rows 4, -1 and 2
  // the set is 2 and 4.
  std::set<long> rows;
  for (HVServices::FieldID field : c.m_fields)
    if (const long row = subjectFieldsDataSource->indexOfField(field); row >= 0) rows.insert(row);
  // False replaces whatever was selected and does not add to it.
  table->selectRowIndexes_byExtendingSelection(rows, false);
}

// Copies the controls into the settings, where the gathering that follows finds them. A missing
// checkbox counts as off, and a missing table leaves the list of fields empty.
bool OZSubjectFieldsController::storeDialogData() {
  SubjectBibController& c = SubjectBibController::GetInstance();
  pf::Button* authors = listAuthorCheckbox.get();
  pf::Button* others = otherFieldsCheckbox.get();
  c.m_authorsSeparate = authors && authors->state() != 0;
  c.m_othersSeparate = others && others->state() != 0;
  // The old fields must go first, since the loop only appends.
  c.m_fields.clear();
  if (pf::TableView* table = subjectFieldsTableView.get(); table && subjectFieldsDataSource)
    for (long row : table->selectedRowIndexes())
      if (const HVServices::FieldID id = subjectFieldsDataSource->fieldAtIndex(row); id != 0)
        c.m_fields.push_back(id);
  return true;
}

void OZSubjectFieldsController::enableButtons() {
  pf::TableView* table = subjectFieldsTableView.get();
  // Without a table, or with no row selected, OK is off.
  if (pf::Button* ok = okButton.get()) ok->setEnabled(table && table->numberOfSelectedRows() > 0);
}

void OZSubjectFieldsController::onOKButton(pf::Object*) {
  // Keeps the rule that OK needs a field even when the action is called directly.
  if (pf::Button* ok = okButton.get(); ok && !ok->isEnabled()) return;
  // Stored before the loop stops, so the settings are already new when DoSubjectFieldsDialog
  // returns.
  if (storeDialogData()) pf::Application::shared().stopModalWithCode(0);
}

void OZSubjectFieldsController::onCancelButton(pf::Object*) {
  pf::Application::shared().stopModalWithCode(1);
}

void OZSubjectFieldsController::onSelectAll(pf::Object*) {
  if (pf::TableView* table = subjectFieldsTableView.get()) table->selectAll(nullptr);
}

void OZSubjectFieldsController::onClearSelection(pf::Object*) {
  if (pf::TableView* table = subjectFieldsTableView.get()) table->deselectAll(nullptr);
}

void OZSubjectFieldsController::onHelpButtton(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}

void OZSubjectFieldsController::registerNibs(pf::NibRegistry& nibs) {
  // Registers a builder that makes the window in code; it runs for each dialog loaded under this
  // name, with that dialog as owner.
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZSubjectFieldsController>();
    // Made before the window: if listing the fields throws, no control has been built yet.
    auto source = pf::make<OZSubjectFieldsDataSource>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 420, 440));
    window->setTitle(localized("Subject Bibliography"));
    pf::View* content = window->contentView();
    auto label = nib.make<pf::TextField>(pf::Rect(20, 404, 380, 20),
                                         localized("Select the fields that hold the terms:"));
    label->setEditable(false);
    label->setSelectable(false);
    auto table = nib.make<pf::TableView>(pf::Rect(0, 0, 376, 280));
    table->addTableColumn(pf::make<pf::TableColumn>("0", 376));
    auto scroll = nib.make<pf::ScrollView>(pf::Rect(20, 114, 380, 284));
    scroll->setDocumentView(table);
    content->addSubviews({label, scroll});
    const DialogButtons button(nib, owner, content);
    (void)button(pf::Rect(20, 82, 110, 26), localized("Select All"), "onSelectAll:");
    (void)button(pf::Rect(140, 82, 110, 26), localized("Clear"), "onClearSelection:");
    // The same helper now makes checkboxes. They have no action, because their state is read only
    // when OK stores the dialog.
    const DialogButtons check = button.ofType(pf::ButtonType::Switch);
    auto authors = check(pf::Rect(20, 56, 380, 20), localized("List each author separately"), "");
    auto others = check(pf::Rect(20, 34, 380, 20),
                        localized("List each term of other fields separately"), "");
    (void)button(pf::Rect(20, 4, 80, 26), localized("Help"), "onHelpButtton:");
    (void)button(pf::Rect(220, 4, 90, 26), localized("Cancel"), "onCancelButton:", u"\x1b");
    auto ok = button(pf::Rect(320, 4, 80, 26), localized("OK"), "onOKButton:", u"\r");
    // The outlets are set here, once the controls exist; loadDialogData and enableButtons work
    // through them.
    nib.connect([&owner, window, source, table, authors, others, ok] {
      owner.setWindow(window);
      owner.subjectFieldsDataSource = source;
      owner.subjectFieldsTableView = table;
      owner.listAuthorCheckbox = authors;
      owner.otherFieldsCheckbox = others;
      owner.okButton = ok;
      table->setDataSource(source.get());
      // The rows have to be in the table before loadDialogData can select them.
      table->reloadData();
      // The handler compares the sender with this table, so a selection in another table leaves OK
      // alone. It holds plain pointers, and the observation is kept in the owner's own member.
      owner.m_selectionObserver = pf::NotificationCenter::defaultCenter().observe(
          pf::TableView::SelectionDidChangeNotification, pf::Value(),
          [o = &owner, t = table.get()](const pf::Notification& n) {
            if (n.object().objectValue().get() == t) o->enableButtons();
          });
    });
    return true;
  });
}

const pf::MethodTable& OZSubjectFieldsController::classMethods() {
  using C = OZSubjectFieldsController;
  // The names must match the strings given to the buttons in registerNibs letter for letter,
  // "onHelpButtton:" included.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onOKButton:", &C::onOKButton)
                            .action("onCancelButton:", &C::onCancelButton)
                            .action("onSelectAll:", &C::onSelectAll)
                            .action("onClearSelection:", &C::onClearSelection)
                            .action("onHelpButtton:", &C::onHelpButtton)
                            .method("secretIdentity", &C::secretIdentity);
  return t;
}

const pf::MethodTable& OZSubjectFieldsController::methods() const {
  return classMethods();
}
