/*
 * A modal dialog lets the user choose which terms go into the bibliography. Its rows are read
 * straight from the shared SubjectBibController's terms, and a row number is an index into that
 * list. The choice lives in two places, the table's selection and each term's selected flag:
 * showDialog copies the flags to the table, and OK copies the table back through SelectTerms. The
 * caller learns the outcome from continueSB once showDialog returns. The nib must be registered
 * before the first showing.
 */
#include "app/library/Window/SubjectBib/OZSelectTermsController.h"

#include <vector>

#include "Coreshelf/OZHelpContext.h"
#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DialogButtons.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

// --- the terms

void OZSelectedTermsDataSource::regenerate() {
  // Has to run before the table reloads, so that the rows come from the controller's present list.
  m_terms = SubjectBibController::GetInstance().m_terms.get();
}

long OZSelectedTermsDataSource::numberOfRowsInTableView(pf::TableView&) {
  return m_terms ? static_cast<long>(m_terms->size()) : 0;
}

pf::Value OZSelectedTermsDataSource::tableView_objectValueForTableColumn_row(
    pf::TableView&, pf::TableColumn& column, long row) {
  if (!m_terms || row < 0 || row >= static_cast<long>(m_terms->size())) return {};
  const termCriteria& term = *(*m_terms)[static_cast<std::size_t>(row)];
  // Text that cannot be converted shows as an empty cell.
  if (column.identifier() == "0")
    return pf::Value(pf::String::fromWide(term.displayText).value_or(pf::String()).displayUtf8());
  if (column.identifier() == "1") return pf::Value(std::to_string(term.recordCount()));
  return {};
}

bool OZSelectedTermsDataSource::itemShouldBeSelectedAtIndex(long row) const {
  return m_terms && row >= 0 && row < static_cast<long>(m_terms->size()) &&
         (*m_terms)[static_cast<std::size_t>(row)]->selected;
}

// --- the dialog

OZSelectTermsController::~OZSelectTermsController() {
  // A table that outlives the controller must not call back into it.
  if (pf::TableView* t = termsTableView.get()) {
    t->setDataSource(nullptr);
    t->setDelegate(nullptr);
  }
}

void OZSelectTermsController::showDialog(pf::Object*) {
  // The nib is loaded only while there is no window, so later showings use the same one. The
  // window is checked again after the load, because a load that succeeds without setting it is no
  // use either.
  if (!window() && (!pf::NibRegistry::shared().load(kNibName, *this) || !window())) {
    pf::Runtime::current().log("Load of Subject Terms Window NIB failed");
    return;
  }
  // The order matters: the source takes the list, the table counts its rows, and only then can
  // rows be selected.
  if (termsDataSource) termsDataSource->regenerate();
  if (pf::TableView* table = termsTableView.get()) table->reloadData();
  (void)restoreSelections();
  (void)enableButtons();
  // Set before the modal run, so that only onOK can turn it true. The call below blocks until onOK
  // or onCancel stops it.
  continueSB = false;
  (void)pf::Application::shared().runModalForWindow(*window());
}

void OZSelectTermsController::onOK(pf::Object*) {
  // The action can also arrive without a click on the button, so a disabled OK, meaning no term is
  // selected, is refused here too.
  if (pf::Button* ok = okButton.get(); ok && !ok->isEnabled()) return;
  std::vector<std::int64_t> rows;
  if (pf::TableView* table = termsTableView.get())
    for (long row : table->selectedRowIndexes())
      rows.push_back(row);
  SubjectBibController::GetInstance().SelectTerms(rows);
  if (pf::Window* w = window()) w->orderOut(nullptr);
  continueSB = true;
  pf::Application::shared().stopModal();
}

// The table's selection is not written back, and continueSB tells the caller to go no further.
void OZSelectTermsController::onCancel(pf::Object*) {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  continueSB = false;
  pf::Application::shared().stopModal();
}

void OZSelectTermsController::onSelectAll(pf::Object*) {
  if (pf::TableView* table = termsTableView.get()) table->selectAll(nullptr);
}

void OZSelectTermsController::onClearSelection(pf::Object*) {
  if (pf::TableView* table = termsTableView.get()) table->deselectAll(nullptr);
}

void OZSelectTermsController::onHelp(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}

void OZSelectTermsController::keepSelection() {
  std::vector<std::int64_t> rows;
  if (pf::TableView* table = termsTableView.get())
    for (long row : table->selectedRowIndexes())
      rows.push_back(row);
  SubjectBibController::GetInstance().SelectTerms(rows);
}

void OZSelectTermsController::tableView_didClickTableColumn(pf::TableView& table,
                                                            pf::TableColumn& column) {
  // The selection is stored on the terms before the sort, since row numbers mean nothing
  // afterwards. If the term in row 0 is selected and sorting moves it to row 5, its flag makes
  // restoreSelections select row 5. The table is reloaded in between to show the new order.
  keepSelection();
  SubjectBibController::GetInstance().ToggleSortTerms(column.identifier() == "1" ? 1 : 0);
  table.reloadData();
  (void)restoreSelections();
}

// Called once as the dialog opens, then by the observer at each change of the table's selection,
// so the count and the OK button follow it.
bool OZSelectTermsController::enableButtons() {
  pf::TableView* table = termsTableView.get();
  const long n = table ? table->numberOfSelectedRows() : 0;
  if (pf::Button* ok = okButton.get()) ok->setEnabled(n > 0);
  if (pf::TextField* count = termCountTextView.get())
    count->setStringValue(pf::String::literal(std::to_string(n)));
  return true;
}

bool OZSelectTermsController::restoreSelections() {
  pf::TableView* table = termsTableView.get();
  if (!termsDataSource || !table) return true;
  std::set<long> rows;
  for (long row = 0; row < table->numberOfRows(); ++row)
    if (termsDataSource->itemShouldBeSelectedAtIndex(row)) rows.insert(row);
  // Passing false replaces the old selection instead of adding to it. The set is sorted, so the
  // row scrolled to is the topmost selected one.
  table->selectRowIndexes_byExtendingSelection(rows, false);
  if (!rows.empty()) table->scrollRowToVisible(*rows.begin());
  return true;
}

void OZSelectTermsController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZSelectTermsController>();
    auto source = pf::make<OZSelectedTermsDataSource>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 460, 460));
    window->setTitle(localized("Subject Terms"));
    pf::View* content = window->contentView();
    auto label = nib.make<pf::TextField>(pf::Rect(20, 426, 420, 20),
                                         localized("Select the terms of the bibliography:"));
    label->setEditable(false);
    label->setSelectable(false);
    auto table = nib.make<pf::TableView>(pf::Rect(0, 0, 416, 330));
    // The identifiers "0" and "1" are what the data source and the sort on a header click compare
    // with, so they must change together.
    auto term = pf::make<pf::TableColumn>("0", 336);
    term->setTitle(localized("Term"));
    auto count = pf::make<pf::TableColumn>("1", 70);
    count->setTitle(localized("References"));
    table->addTableColumn(term);
    table->addTableColumn(count);
    table->setHeaderView(pf::make<pf::TableHeaderView>());
    auto scroll = nib.make<pf::ScrollView>(pf::Rect(20, 84, 420, 336));
    scroll->setDocumentView(table);
    auto selectedLabel =
        nib.make<pf::TextField>(pf::Rect(260, 54, 120, 20), localized("Terms selected:"));
    selectedLabel->setEditable(false);
    selectedLabel->setSelectable(false);
    auto selected = nib.make<pf::TextField>(pf::Rect(380, 54, 60, 20));
    selected->setEditable(false);
    selected->setSelectable(false);
    content->addSubviews({label, scroll, selectedLabel, selected});
    const DialogButtons button(nib, owner, content);
    (void)button(pf::Rect(20, 50, 110, 26), localized("Select All"), "onSelectAll:");
    (void)button(pf::Rect(140, 50, 110, 26), localized("Clear"), "onClearSelection:");
    (void)button(pf::Rect(20, 8, 80, 26), localized("Help"), "onHelp:");
    (void)button(pf::Rect(260, 8, 90, 26), localized("Cancel"), "onCancel:", u"\x1b");
    auto ok = button(pf::Rect(360, 8, 80, 26), localized("OK"), "onOK:", u"\r");
    // The table and the owner get the same source object, so a regenerate through the owner
    // changes what the table shows.
    nib.connect([&owner, window, source, table, selected, ok] {
      owner.setWindow(window);
      owner.termsDataSource = source;
      owner.termsTableView = table;
      owner.termCountTextView = selected;
      owner.okButton = ok;
      table->setDataSource(source.get());
      table->setDelegate(&owner);
      // Registered without a particular sender, so the block compares the sender with its own
      // table and ignores selection changes in others.
      owner.m_selectionObserver = pf::NotificationCenter::defaultCenter().observe(
          pf::TableView::SelectionDidChangeNotification, pf::Value(),
          [o = &owner, t = table.get()](const pf::Notification& n) {
            if (n.object().objectValue().get() == t) (void)o->enableButtons();
          });
    });
    return true;
  });
}

const pf::MethodTable& OZSelectTermsController::classMethods() {
  using C = OZSelectTermsController;
  // Built once, on the first call, on top of the base class's table. The action names must match
  // the strings given to the buttons in registerNibs.
  static const auto t =
      pf::MethodTable::of<C>(pf::WindowController::classMethods())
          .action("onOK:", &C::onOK)
          .action("onCancel:", &C::onCancel)
          .action("onSelectAll:", &C::onSelectAll)
          .action("onClearSelection:", &C::onClearSelection)
          .action("onHelp:", &C::onHelp)
          .method("tableView:didClickTableColumn:", &C::tableView_didClickTableColumn)
          .method("secretIdentity", &C::secretIdentity);
  return t;
}

const pf::MethodTable& OZSelectTermsController::methods() const {
  return classMethods();
}
