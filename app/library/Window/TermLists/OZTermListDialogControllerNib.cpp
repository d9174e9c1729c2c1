// The term lists window's layout: the library popup and the two tabs, Terms and Lists.
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DialogButtons.h"
#include "app/library/Window/TermLists/OZCustomNSTableView.h"
#include "app/library/Window/TermLists/OZTermListDialogController.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/View.h"

// Registers under kNibName a builder that makes the window in code: it creates the views, nests
// them into the two tabs, and passes nib.connect a block that hands them to the controller.
// Buttons reach the controller through selector strings, so an action renamed here must be renamed
// in the controller's method table too. The two tables use the controller as their data source,
// and selection changes come back to it through a notification observer.
void OZTermListDialogController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZTermListDialogController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 640, 480));
    window->setTitle(localized("Term Lists"));
    pf::View* content = window->contentView();
    // For controls not made through DialogButtons. The selector ends in a colon because the
    // handler takes the sender as its one argument.
    const auto target = [&owner](pf::Control& control, const char* action) {
      control.setTarget(&owner);
      control.setAction(pf::Selector(action));
    };
    auto popup = nib.make<pf::PopUpButton>(pf::Rect(20, 440, 280, 26));
    target(*popup, "onChangeDbSelection:");
    auto bar = nib.make<pf::SegmentedControl>(pf::Rect(340, 440, 200, 24));
    // Segment numbers must equal tab indexes: 0 is Terms (kTermsTab) and 1 is Lists (kListsTab).
    bar->setSegmentCount(2);
    bar->setLabel(localized("Terms"), 0);
    bar->setLabel(localized("Lists"), 1);
    target(*bar, "onTabChosen:");
    auto tabs = nib.make<pf::TabView>(pf::Rect(10, 50, 620, 380));

    // Terms.
    auto termsView = nib.make<pf::View>(pf::Rect(0, 0, 620, 380));
    auto terms = nib.make<OZCustomNSTableView>(pf::Rect(0, 0, 596, 300));
    // The identifier is the column's place, counted from 0, so the first column is "0".
    terms->addTableColumn(pf::make<pf::TableColumn>("0", 596));
    terms->setHeaderView(nullptr);
    auto termsScroll = nib.make<pf::ScrollView>(pf::Rect(10, 70, 600, 300));
    termsScroll->setDocumentView(terms);
    auto count = nib.make<pf::TextField>(pf::Rect(10, 44, 600, 20));
    // A plain label: the controller writes the count through displayCountOfTerms, and the user can
    // neither edit nor select it.
    count->setEditable(false);
    count->setSelectable(false);
    termsView->addSubviews({termsScroll, count});
    // Buttons 130 wide at 10, 150 and 290 leave gaps of 10; Insert Term at 480 ends at 610, level
    // with the table's right edge (10 + 600).
    const DialogButtons onTerms = DialogButtons(nib, owner, termsView.get()).inRow(8, 28, 130);
    auto newTerm = onTerms(10, localized("New Term..."), "onNewTerm:");
    auto editTerm = onTerms(150, localized("Edit Term..."), "onEditTerm:");
    auto deleteTerm = onTerms(290, localized("Delete Term"), "onDeleteTerm:");
    auto insertTerm = onTerms(480, localized("Insert Term"), "onInsertTerm:");
    auto termsItem = pf::make<pf::TabViewItem>("terms", termsView);
    termsItem->setLabel(localized("Terms"));

    // Lists.
    auto listsView = nib.make<pf::View>(pf::Rect(0, 0, 620, 380));
    auto lists = nib.make<pf::TableView>(pf::Rect(0, 0, 276, 350));
    lists->addTableColumn(pf::make<pf::TableColumn>("0", 276));
    auto listsScroll = nib.make<pf::ScrollView>(pf::Rect(10, 10, 280, 360));
    listsScroll->setDocumentView(lists);
    listsView->addSubview(listsScroll);
    const DialogButtons onLists = DialogButtons(nib, owner, listsView.get());
    const DialogButtons check = onLists.ofType(pf::ButtonType::Switch);
    auto delimiter = [&](double y, const char* title) {
      return check(pf::Rect(310, y, 150, 20), localized(title), "");
    };
    // Top to bottom this is the order of kDelimiterBits, 0x01 for Comma to 0x20 for Period, so a
    // new list's 0x02 | 0x08 means Semicolon and Backslash. Rows are 26 apart.
    auto comma = delimiter(340, "Comma");
    auto semicolon = delimiter(314, "Semicolon");
    auto slash = delimiter(288, "Forward Slash");
    auto backslash = delimiter(262, "Backslash");
    auto hyphen = delimiter(236, "Hyphen");
    auto period = delimiter(210, "Period");
    // Custom has no bit in kDelimiterBits; its characters are typed in the field below, and it has
    // an action of its own.
    auto custom =
        check(pf::Rect(310, 184, 150, 20), localized("Custom"), "onChangeCustomDelimState:");
    auto customField = nib.make<pf::TextField>(pf::Rect(330, 156, 120, 22));
    listsView->addSubview(customField);
    const DialogButtons column = onLists.inRow(0, 28, 130);
    // One column at x 476, a button every 34 points (28 high, 6 between): 340, 306, down to 136.
    auto listButton = [&](double y, const char* title, const char* action) {
      return column(pf::Rect(476, y, 130, 28), localized(title), action);
    };
    auto create = listButton(340, "Create List...", "onCreateList:");
    auto rename = listButton(306, "Rename List...", "onRenameList:");
    auto remove = listButton(272, "Delete List", "onDeleteList:");
    auto update = listButton(238, "Update List...", "onUpdateList:");
    auto import = listButton(204, "Import List...", "onImportList:");
    auto exportList = listButton(170, "Export List...", "onExportList:");
    auto link = listButton(136, "Link Lists...", "onLinkLists:");
    auto listsItem = pf::make<pf::TabViewItem>("lists", listsView);
    listsItem->setLabel(localized("Lists"));

    // The order of these two calls sets the tab indexes, so it must agree with the segments and
    // with kTermsTab and kListsTab.
    tabs->addTabViewItem(termsItem);
    tabs->addTabViewItem(listsItem);
    // Close goes on the window's content, outside the tabs, so it stays in view on both; its key
    // is Escape.
    content->addSubviews({popup, bar, tabs});
    (void)DialogButtons(nib, owner, content)(pf::Rect(530, 12, 90, 28), localized("Close"),
                                             "onClose:", u"\x1b");
    // The views are captured by value but the controller by reference, so the controller must
    // still exist when this block runs.
    nib.connect([&owner, window, popup, bar, tabs, terms, count, newTerm, editTerm, deleteTerm,
                 insertTerm, lists, comma, semicolon, slash, backslash, hyphen, period, custom,
                 customField, create, rename, remove, update, import, exportList, link] {
      owner.setWindow(window);
      owner.m_dbNames = popup;
      owner.m_tabBar = bar;
      owner.m_TabView = tabs;
      owner.m_termsTableView = terms;
      owner.displayCountOfTerms = count;
      owner.m_NewTermButton = newTerm;
      owner.m_EditTermButton = editTerm;
      owner.m_DeleteTermButton = deleteTerm;
      owner.m_InsertTermButton = insertTerm;
      owner.m_listsTableView = lists;
      owner.m_CommaCheck = comma;
      owner.m_SemiColonCheck = semicolon;
      owner.m_ForwardSlashCheck = slash;
      owner.m_BackSlashCheck = backslash;
      owner.m_HyphenCheck = hyphen;
      owner.m_PeriodCheck = period;
      owner.m_CustomCheck = custom;
      owner.m_sCustomDelimField = customField;
      owner.m_CreateListButton = create;
      owner.m_RenameListButton = rename;
      owner.m_DeleteListButton = remove;
      owner.m_UpdateListButton = update;
      owner.m_ImportListButton = import;
      owner.m_ExportListButton = exportList;
      owner.m_LinkListButton = link;
      // Both tables ask the same controller for rows, so its data source methods must go by the
      // table they are passed.
      lists->setDataSource(&owner);
      terms->setDataSource(&owner);
      terms->setController(&owner);
      terms->setTarget(&owner);
      // A double click on a term runs the same command as the Insert Term button.
      terms->setDoubleAction(pf::Selector("onInsertTerm:"));
      // These three act on a selected term, so they start disabled; New Term needs no selection
      // and is left alone.
      for (pf::Button* b : {editTerm.get(), deleteTerm.get(), insertTerm.get()})
        b->setEnabled(false);
      // The observation is kept in a member because its callback holds a bare pointer to the
      // controller and must not outlive it.
      owner.m_selectionObserver = pf::NotificationCenter::defaultCenter().observe(
          pf::TableView::SelectionDidChangeNotification, pf::Value(),
          [o = &owner](const pf::Notification& n) {
            // The table is taken from the notification, so one observer serves both tables; an
            // object that is not a table is ignored.
            if (auto* t = dynamic_cast<pf::TableView*>(n.object().objectValue().get()))
              o->onChangeSelection(*t);
          });
    });
    return true;
  });
}
