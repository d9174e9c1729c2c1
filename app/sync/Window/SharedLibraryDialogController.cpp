/*
 * Builds the chooser's panel, fills its table from m_libraryList and sends the chosen entry back
 * to the controller. The constructor wires the controls and fetches the list, so showDialog only
 * has to run the panel. Table rows and list entries share their index: sorting reorders the list
 * itself, the data source methods read it by row, and showDialog uses the selected row to pick the
 * library. OK and a double click both end the modal loop through ok.
 */
#include "app/sync/Window/SharedLibraryDialogController.h"

#include <algorithm>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CBaseController.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ui/Application.h"
#include "pf/ui/Panel.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/View.h"

SharedLibraryDialogController::SharedLibraryDialogController(
    Controller::CBaseController* controller)
    : m_pController(controller) {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 420, 300));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Open Shared Library"));
  table = pf::make<pf::TableView>(pf::Rect(0, 0, 380, 220));
  // The identifier "0" is what the data source checks for before it gives a cell its text.
  table->addTableColumn(pf::make<pf::TableColumn>("0", 380));
  table->setDataSource(this);
  table->setTarget(this);
  // A double click acts as OK.
  table->setDoubleAction(pf::Selector("ok:"));
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(20, 56, 380, 224));
  scroll->setDocumentView(table);
  OK = pf::make<pf::Button>(pf::Rect(310, 12, 90, 30), Common::localized("OK"));
  OK->setTarget(this);
  OK->setAction("ok:");
  OK->setKeyEquivalent(u"\r");
  // Nothing is selected yet; tableViewSelectionDidChange enables the button once a row is.
  OK->setEnabled(false);
  cancelButton = pf::make<pf::Button>(pf::Rect(210, 12, 90, 30), Common::localized("Cancel"));
  cancelButton->setTarget(this);
  cancelButton->setAction("cancel:");
  cancelButton->setKeyEquivalent(u"\x1b");
  panel->contentView()->addSubviews({scroll, OK, cancelButton});
  setWindow(panel);
  // The empty value names no particular sender, so selection changes of other tables arrive too
  // and the handler has to sort them out.
  m_selectionObserver = pf::NotificationCenter::defaultCenter().observe(
      pf::TableView::SelectionDidChangeNotification, pf::Value(),
      [this](const pf::Notification& n) { tableViewSelectionDidChange(n); });
  // Comes last because it reloads the table, which has to exist and have its data source by then.
  updateLibraryList();
}

SharedLibraryDialogController::~SharedLibraryDialogController() {
  // The table is reference counted and may outlive this controller, so it must not keep a pointer
  // to it as its data source.
  if (table) table->setDataSource(nullptr);
}

void SharedLibraryDialogController::updateLibraryList() {
  m_libraryList.clear();
  if (!m_pController) return;
  // The message carries the list's address, and the controller fills the vector in place. Clearing
  // it first means that a request that brings nothing leaves an empty chooser, not old entries.
  Controller::ParameterVector v = Controller::GetSharedLibraryListMsg{&m_libraryList}.Pack();
  (void)m_pController->AcceptMessage(Controller::GetSharedLibraryListMsg::kCode, &v);
  if (table) table->reloadData();
}

bool SharedLibraryDialogController::showDialog() {
  pf::Window* w = window();
  if (!w) {
    pf::Runtime::current().log("Load of SharedLibraryChooser XIB failed");
    return false;
  }
  w->center();
  const long code = pf::Application::shared().runModalForWindow(*w);
  w->orderOut();
  if (code != 1) return false;
  const long row = table->selectedRow();
  // OK without a usable row still counts as OK: a double click with no row selected gives row -1,
  // and the result is true with nothing sent.
  if (row < 0 || row >= static_cast<long>(m_libraryList.size()) || !m_pController) return true;
  Controller::ParameterVector v =
      Controller::OpenSharedLibraryMsg{&m_libraryList[static_cast<std::size_t>(row)]}.Pack();
  (void)m_pController->AcceptMessage(Controller::OpenSharedLibraryMsg::kCode, &v);
  return true;
}

void SharedLibraryDialogController::ok(pf::Object*) {
  pf::Application::shared().stopModalWithCode(1);
}

void SharedLibraryDialogController::cancel(pf::Object*) {
  pf::Application::shared().stopModalWithCode(0);
}

// A selection change in another table is ignored. A notification whose sender is not a table at
// all disables OK, as no selection can be read from it.
void SharedLibraryDialogController::tableViewSelectionDidChange(const pf::Notification& n) {
  auto* notifying = dynamic_cast<pf::TableView*>(n.object().objectValue().get());
  if (notifying && notifying != table.get()) return;
  OK->setEnabled(notifying && notifying->selectedRow() >= 0);
}

void SharedLibraryDialogController::tableView_sortDescriptorsDidChange(pf::TableView&,
                                                                       bool ascending) {
  sortLibraryList(ascending);
}

void SharedLibraryDialogController::sortLibraryList(bool ascending) {
  // Owners compare by character value, a prefix first.
  std::sort(m_libraryList.begin(), m_libraryList.end(),
            [ascending](const SharedItem& a, const SharedItem& b) {
              // Descending order swaps the operands instead of negating the test: std::sort needs
              // a strict order, and a negated "less" would put two equal owners each before the
              // other. Entries with the same owner may end up in either order.
              return ascending ? a.owner < b.owner : b.owner < a.owner;
            });
  table->reloadData();
}

long SharedLibraryDialogController::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_libraryList.size());
}

pf::Value SharedLibraryDialogController::tableView_objectValueForTableColumn_row(
    pf::TableView&, pf::TableColumn& column, long row) {
  // An unknown column or a row outside the list gets an empty cell, so a request that does not fit
  // the current list never indexes past its end.
  if (column.identifier() != "0" || row < 0 || row >= static_cast<long>(m_libraryList.size()))
    return pf::Value();
  return pf::Value(pf::wideToUtf8Replacing(m_libraryList[static_cast<std::size_t>(row)].owner));
}

const pf::MethodTable& SharedLibraryDialogController::methods() const {
  // Built once and shared by all instances. "ok:" serves both the OK button and the table's double
  // click.
  static const auto t =
      pf::MethodTable::of<SharedLibraryDialogController>(pf::WindowController::classMethods())
          .action("ok:", &SharedLibraryDialogController::ok)
          .action("cancel:", &SharedLibraryDialogController::cancel);
  return t;
}
