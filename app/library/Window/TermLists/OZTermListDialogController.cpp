/*
 * Drives the modal term lists window: one tab shows the chosen library's lists with their
 * delimiters and commands, the other the terms of the selected list. m_selTermList is the selected
 * row, from which initTermsList fetches m_pTermList, while m_termListNames holds the names that
 * the lists table draws. A new list stays pending in m_termListName until saveChangesToLibrary
 * creates it. Ticking a delimiter box stores nothing; the list commands therefore call
 * saveChangesToLibrary first, as do changes of list, tab or library and closing. When lists are
 * added, renamed or removed, the names are rebuilt before the table reloads.
 */
#include "app/library/Window/TermLists/OZTermListDialogController.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "HVServices/IWideString.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/TermLists/OZAddTermsFromFieldsController.h"
#include "app/library/Window/TermLists/OZCustomNSTableView.h"
#include "app/library/Window/TermLists/OZJournalListUpdateController.h"
#include "app/library/Window/TermLists/OZLinkFieldsWithTermListsController.h"
#include "app/library/Window/TermLists/OZTLNameController.h"
#include "foundation/Common/TextRule.h"
#include "pf/KnownFolder.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/SavePanel.h"

namespace {

using Common::localized;

// Null, or text that cannot be converted, becomes an empty string, so callers can show the result
// without a test.
pf::String termListDialogText(const wchar_t* wide) {
  return wide ? pf::String::fromWide(wide).value_or(pf::String()) : pf::String();
}

pf::String termListDialogText(HVServices::IWideString* wide) {
  return wide ? termListDialogText(wide->c_str()) : pf::String();
}

// Starting folder of the import and export panels; the path is empty when the platform names no
// Documents folder.
pf::String termListDialogDocuments() {
  return Common::PlatformText(
      pf::KnownFolder::path(pf::KnownFolder::Kind::Documents, false).value_or(std::string()));
}

// How many terms an update or an import added to the list named.
void tellTermsInserted(std::int64_t inserted, const pf::String& name) {
  const pf::String text =
      inserted > 0
          ? pf::String::format(localized("%d terms inserted into the \"%@\" term list."),
                               static_cast<long long>(inserted), name)
          : pf::String::format(localized("No terms inserted into the \"%@\" term list."), name);
  (void)OZBasicAlert(localized("Refloom"), text, std::nullopt, std::nullopt, std::nullopt);
}

}  // namespace

OZTermListDialogController::OZTermListDialogController() = default;

// Both tables point back to this controller. The pointers are cleared so that a table which
// outlives it does not call a destroyed object.
OZTermListDialogController::~OZTermListDialogController() {
  if (pf::TableView* t = m_listsTableView.get()) t->setDataSource(nullptr);
  if (OZCustomNSTableView* t = m_termsTableView.get()) {
    t->setDataSource(nullptr);
    t->setController(nullptr);
  }
}

// True means the window was shown and closed, whatever was done in it; false means that the nib
// did not load.
bool OZTermListDialogController::run(std::int32_t listIndex, TermSRC* refView, std::int32_t tab) {
  auto controller = pf::make<OZTermListDialogController>();
  if (!pf::NibRegistry::shared().load(kNibName, *controller) || !controller->window()) {
    // The arguments decide only the wording of the log line: a given list opened on the terms tab
    // without a refView is called a window, the rest a dialog.
    pf::Runtime::current().log(listIndex >= 0 && tab == kTermsTab && !refView
                                   ? "Load of Term Lists Window NIB failed"
                                   : "Load of Term Lists Dialog NIB failed");
    return false;
  }
  // The popup has to be filled first, because initDialog_refView_panel finds the library through
  // its selected item.
  controller->loadPopups();
  controller->command([&] { controller->initDialog_refView_panel(listIndex, refView, tab); });
  pf::Window& w = *controller->window();
  (void)pf::Application::shared().runModalForWindow(w);
  w.close();
  return true;
}

// The menu item carries its library as the represented object, so no index has to be matched to a
// document. Null when nothing is chosen or the item holds something else.
LibraryDocument* OZTermListDialogController::chosenLibrary() const {
  pf::PopUpButton* popup = m_dbNames.get();
  pf::MenuItem* item = popup ? popup->selectedItem() : nullptr;
  if (!item) return nullptr;
  return dynamic_cast<LibraryDocument*>(item->representedObject().objectValue().get());
}

long OZTermListDialogController::selectedTab() const {
  pf::TabView* tabs = m_TabView.get();
  return tabs ? tabs->indexOfSelectedTabViewItem() : kListsTab;
}

std::string OZTermListDialogController::secretIdentity() const {
  return selectedTab() == kListsTab ? "Term Lists" : "Term Tabs";
}

void OZTermListDialogController::loadPopups() {
  // Row 0 counts as the current library from here on, which lets onChangeDbSelection recognise a
  // second choice of the same one.
  if (pf::PopUpButton* popup = m_dbNames.get()) (void)LoadDBListIntoPopup(*popup, 0);
  m_curDBSelection = 0;
}

// The row and the tab are set before anything is read, since setTermListsArray fetches the list at
// m_selTermList. The row is selected in the table only after the reload, once the table has its
// rows.
void OZTermListDialogController::initDialog_refView_panel(std::int64_t listIndex, TermSRC* refView,
                                                          std::int32_t tab) {
  m_selTermList = listIndex;
  m_pRefView = refView;
  if (pf::TabView* tabs = m_TabView.get()) {
    tabs->selectTabViewItemAtIndex(static_cast<std::size_t>(tab));
    if (pf::SegmentedControl* bar = m_tabBar.get()) bar->setSelectedSegment(tab);
  }
  setTermListsArray();
  buildTermListsArray();
  if (pf::TableView* lists = m_listsTableView.get()) {
    lists->reloadData();
    // A negative index, or one past the last row, leaves the table without a selection.
    if (m_selTermList >= 0 && m_selTermList < lists->numberOfRows())
      lists->selectRowIndexes_byExtendingSelection({static_cast<long>(m_selTermList)}, false);
  }
  if (selectedTab() == kTermsTab) updateHeaderView();
  updateTableView();
  if (tab == kTermsTab)
    if (pf::Window* w = window(); w && m_termsTableView)
      w->makeFirstResponder(m_termsTableView.get());
  setTermViewControls(false);
}

// --- the library and its lists

void OZTermListDialogController::setTermListsArray() {
  if (LibraryDocument* doc = chosenLibrary()) {
    // Dropped first because initTermsList returns early when the library gives no lists, and a
    // list of the previous library would otherwise stay in m_pTermList.
    m_pTermList = nullptr;
    m_pTermsList = GetTermLists(doc);
    m_isReadOnly = doc->IsReadOnly();
    initTermsList();
  }
  setListViewControls();
}

void OZTermListDialogController::onChangeDbSelection(pf::Object*) {
  pf::PopUpButton* popup = m_dbNames.get();
  const long index = popup ? popup->indexOfSelectedItem() : -1;
  // Choosing the library already shown must not throw the selection back to its first list.
  if (index == m_curDBSelection) return;
  command([&] {
    // The shown list's delimiters are kept before another library takes its place.
    saveChangesToLibrary();
    m_curDBSelection = index;
    // A row number means nothing in another library, so its first list is taken.
    m_selTermList = 0;
    setTermListsArray();
    buildTermListsArray();
    if (pf::TableView* lists = m_listsTableView.get()) {
      lists->reloadData();
      if (lists->numberOfRows() > 0) lists->selectRowIndexes_byExtendingSelection({0}, false);
    }
    updateHeaderView();
    updateTableView();
  });
}

void OZTermListDialogController::initTermsList() {
  if (!m_pTermsList) return;
  const std::int64_t n = m_pTermsList->GetCount();
  // After the last of three lists is deleted, selection 2 meets a count of 2 and steps back to 1.
  // When no list is left, 0 becomes -1 and nothing is fetched.
  if (m_selTermList >= n) --m_selTermList;
  m_pTermList = nullptr;
  if (m_selTermList >= 0)
    (void)m_pTermsList->GetTermList(static_cast<std::int16_t>(m_selTermList), m_pTermList.Out());
}

void OZTermListDialogController::buildTermListsArray() {
  m_termListNames.clear();
  if (m_pTermsList) {
    // The engine's order is kept because the selected row serves as the index for GetTermList.
    for (std::int16_t i = 0; i < m_pTermsList->GetCount(); ++i) {
      Ovalith::CBasePtr<Refloom::ITermList> list;
      Ovalith::CBasePtr<HVServices::IWideString> name;
      if (m_pTermsList->GetTermList(i, list.Out()) == 0 && list && list->GetName(name.Out()) == 0 &&
          name)
        m_termListNames.push_back(termListDialogText(name.get()));
    }
  }
  // The pending list comes last; onCreateList relies on this when it takes the last row as the new
  // selection.
  if (isNewList()) m_termListNames.push_back(termListDialogText(m_termListName.c_str()));
}

// Empty without a list. A name that cannot be read throws instead, so a caller such as
// onDeleteList stops before it acts on a blank name.
pf::String OZTermListDialogController::shownListName() const {
  if (!m_pTermList) return {};
  Ovalith::CBasePtr<HVServices::IWideString> name;
  HVServices::FailOnError(m_pTermList->GetName(name.Out()));
  return termListDialogText(name.get());
}

// Serves both tables and tells them apart by address. A change in the lists table is ignored while
// the terms tab is in front.
void OZTermListDialogController::onChangeSelection(pf::TableView& table) {
  if (&table == m_listsTableView.get()) {
    if (!m_pTermsList || selectedTab() != kListsTab) return;
    command([&] {
      if (table.selectedRow() >= 0) m_selTermList = table.selectedRow();
      // m_pTermList is still the list being left, and the boxes still show its delimiters, so they
      // are stored there. Only then does initTermsList move to the new row and setListViewControls
      // show its settings; in another order one list's delimiters would end up in another.
      saveChangesToLibrary();
      initTermsList();
      setListViewControls();
    });
    return;
  }
  if (&table != m_termsTableView.get()) return;
  if (table.numberOfSelectedRows() == 0) {
    m_selTerm = 0;
    setTermViewControls(false);
  } else {
    m_selTerm = table.selectedRow();
    // A selected row enables the term controls only if there is a list with terms in it.
    setTermViewControls(m_pTermList && m_pTermList->GetTermCount() > 0);
  }
}

void OZTermListDialogController::onTabChosen(pf::Object*) {
  pf::SegmentedControl* bar = m_tabBar.get();
  pf::TabView* tabs = m_TabView.get();
  if (!bar || !tabs) return;
  const long chosen = bar->selectedSegment();
  // A bar without a chosen segment, or the tab already in front, changes nothing.
  if (chosen < 0 || chosen == tabs->indexOfSelectedTabViewItem()) return;
  // The tab view moves before the handler runs, because selectedTab() reads it and
  // onChangeSelection depends on the answer.
  tabs->selectTabViewItemAtIndex(static_cast<std::size_t>(chosen));
  tabView_didSelectTabViewItem(chosen);
}

void OZTermListDialogController::tabView_didSelectTabViewItem(long index) {
  command([&] {
    if (index == kTermsTab) {
      // Going to the terms counts as leaving the lists tab, so the delimiter edits are stored
      // before the terms are shown.
      saveChangesToLibrary();
      if (OZCustomNSTableView* terms = m_termsTableView.get()) {
        terms->deselectAll(nullptr);
        terms->reloadData();
        terms->scrollRowToVisible(0);
      }
      setTermViewControls(false);
      updateHeaderView();
      updateTableView();
    } else {
      if (OZCustomNSTableView* terms = m_termsTableView.get()) terms->deselectAll(nullptr);
      pf::TableView* lists = m_listsTableView.get();
      // The current list is selected again if the table has lost its selection, so that the row
      // and m_selTermList agree.
      if (lists && lists->numberOfSelectedRows() == 0 && m_pTermsList &&
          m_pTermsList->GetCount() > 0 && m_selTermList >= 0)
        lists->selectRowIndexes_byExtendingSelection({static_cast<long>(m_selTermList)}, false);
      setListViewControls();
    }
  });
}

// --- delimiters and the Lists tab's controls

std::vector<pf::Button*> OZTermListDialogController::delimiterBoxes() const {
  // The order must be that of kDelimiterBits: box i stands for entry i both when the boxes are
  // drawn and when they are saved. An entry is null when its outlet is not connected, so users of
  // the result test each one.
  return {m_CommaCheck.get(),     m_SemiColonCheck.get(), m_ForwardSlashCheck.get(),
          m_BackSlashCheck.get(), m_HyphenCheck.get(),    m_PeriodCheck.get()};
}

// Loads the list's settings into the members and leaves the controls alone. On false,
// setListViewControls treats the window as having no list.
bool OZTermListDialogController::setDelimiters() {
  if (!m_pTermsList) return false;
  // A pending list has nothing in the engine to read yet, so it starts from the defaults; its
  // journal flag was set by onCreateList.
  if (isNewList()) {
    m_delimBits = kNewListDelimiters;
    m_customDelim.clear();
    return true;
  }
  if (!m_pTermList) return false;
  Ovalith::CBasePtr<HVServices::IWideString> custom, name;
  if (m_pTermList->GetCustomDelimiters(custom.Out()) != 0) return false;
  if (m_pTermList->GetName(name.Out()) != 0) return false;
  m_bJournalList = m_pTermList->IsJournalList();
  m_bAuthorList = m_pTermList->IsAuthorList();
  m_delimBits = static_cast<std::uint16_t>(m_pTermList->GetDelimiterBits());
  m_customDelim = custom ? custom->c_str() : L"";
  return true;
}

void OZTermListDialogController::setListViewControls() {
  auto enable = [](pf::Weak<pf::Button>& b, bool on) {
    if (pf::Button* button = b.get()) button->setEnabled(on);
  };
  pf::Button* custom = m_CustomCheck.get();
  pf::TextField* customField = m_sCustomDelimField.get();
  // setDelimiters has to run before the boxes are drawn, as they show the m_delimBits and
  // m_customDelim it loads.
  if (isValidTermList() && setDelimiters()) {
    for (auto* b : {&m_RenameListButton, &m_DeleteListButton, &m_UpdateListButton,
                    &m_ExportListButton, &m_LinkListButton})
      enable(*b, writable());
    // Journal and author lists show cleared, disabled boxes. saveChangesToLibrary leaves such
    // lists alone; otherwise the cleared boxes would be stored as their delimiters.
    const bool fixed = m_bJournalList || m_bAuthorList;
    // The delimiters are stored with the list: a read-only library keeps them as they are.
    const bool editable = !fixed && writable();
    std::vector<pf::Button*> boxes = delimiterBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if (pf::Button* box = boxes[i]) {
        box->setEnabled(editable);
        // The whole && is the test of the conditional, so a fixed list gives 0 whatever bits it
        // has.
        box->setState(!fixed && (m_delimBits & kDelimiterBits[i]) ? 1 : 0);
      }
    if (custom) {
      custom->setEnabled(editable);
      custom->setState(!fixed && !m_customDelim.empty() ? 1 : 0);
    }
    // Comes after the box, whose new state decides whether the text can be edited.
    if (customField) {
      customField->setStringValue(fixed ? pf::String() : termListDialogText(m_customDelim.c_str()));
      customField->setEnabled(editable && custom && custom->state() != 0);
    }
  } else {
    for (auto* b : {&m_RenameListButton, &m_DeleteListButton, &m_UpdateListButton,
                    &m_ExportListButton, &m_LinkListButton})
      enable(*b, false);
    for (pf::Button* box : delimiterBoxes())
      if (box) box->setState(0);
    if (custom) custom->setState(0);
    if (customField) {
      customField->setStringValue(pf::String());
      customField->setEnabled(false);
    }
  }
  // Import hangs on write access alone; onImportList itself tells the user when there is no list
  // to take the terms.
  enable(m_ImportListButton, writable());
  if (m_pTermsList) {
    const std::int64_t n = m_pTermsList->GetCount();
    // onCreateList applies the same limit, so the button and the command agree. A new term needs
    // at least one list to go into.
    enable(m_CreateListButton, n < kMaxLists && writable());
    enable(m_NewTermButton, n > 0 && writable());
    if (n == 0)
      if (pf::TextField* count = displayCountOfTerms.get()) count->setStringValue(pf::String());
  }
}

void OZTermListDialogController::onChangeCustomDelimState(pf::Object*) {
  pf::Button* custom = m_CustomCheck.get();
  // Only the field follows the box here; the text, or its absence, is stored by the next
  // saveChangesToLibrary.
  if (pf::TextField* field = m_sCustomDelimField.get())
    field->setEnabled(custom && custom->state() != 0 && custom->isEnabled());
}

// Creates a pending list, if there is one, and then writes the delimiters shown in the controls to
// m_pTermList. It must run while the controls still show that list, hence before the selection,
// the tab or the library moves on.
void OZTermListDialogController::saveChangesToLibrary() {
  if (!isValidTermList()) return;
  if (isNewList()) {
    (void)m_pTermsList->CreateTermList(m_termListName.c_str(), m_bJournalList, 0);
    // CreateTermList is given no place to put the new list, so the list is fetched back by its
    // name; the name is cleared only after both calls have used it.
    m_pTermList = nullptr;
    (void)m_pTermsList->FindTermList(m_termListName.c_str(), m_pTermList.Out());
    m_termListName.clear();
    // The boxes are redrawn for the created list before they are read below; they would otherwise
    // still show the earlier list's delimiters and pass them on.
    setListViewControls();
  }
  if (!m_pTermList || !writable()) return;
  std::int32_t bits = 0;
  std::vector<pf::Button*> boxes = delimiterBoxes();
  // With the first and third boxes ticked, bits becomes kDelimiterBits[0] | kDelimiterBits[2].
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i] && boxes[i]->state() != 0) bits |= kDelimiterBits[i];
  // A journal or author list shows no delimiters: its own are kept.
  if (m_pTermList->IsJournalList() || m_pTermList->IsAuthorList()) return;
  // Compared with the bits last loaded, so passing through a list without touching the boxes does
  // not write them.
  if (bits != m_delimBits) {
    (void)m_pTermList->SetDelimiterBits(bits);
    m_delimBits = bits;
  }
  pf::Button* custom = m_CustomCheck.get();
  pf::TextField* field = m_sCustomDelimField.get();
  // An unticked box stores an empty text, which drops the custom delimiters even if the field
  // still shows some.
  const std::wstring text =
      custom && custom->state() != 0 && field ? Common::WideText(field->stringValue()) : L"";
  (void)m_pTermList->SetCustomDelimiters(text.c_str());
  m_customDelim = text;
}

// --- list commands

void OZTermListDialogController::onCreateList(pf::Object*) {
  // The limit is tested here as well as on the button, so the command holds to it however it is
  // called.
  if (!writable() || !m_pTermsList || m_pTermsList->GetCount() >= kMaxLists) return;
  command([&] {
    saveChangesToLibrary();
    const std::optional<OZTLNameController::Result> named =
        OZTLNameController::run(m_pTermsList.get(), pf::String());
    if (!named || named->name.empty()) return;
    // From here on the list is pending: it has a name and a kind but is not in the engine yet.
    m_termListName = Common::WideText(named->name);
    m_bJournalList = named->journalList;
    pf::TableView* lists = m_listsTableView.get();
    if (lists && m_selTermList >= 0) lists->deselectRow(static_cast<long>(m_selTermList));
    buildTermListsArray();
    if (lists) {
      lists->reloadData();
      // With three lists in the library the pending one is the fourth row, so the selection
      // becomes 3.
      m_selTermList = lists->numberOfRows() - 1;
      // The pending list is created here; selecting its row below finds it made.
      saveChangesToLibrary();
      // Built again so that the row now comes from the engine's list and not from the pending
      // name.
      buildTermListsArray();
      lists->reloadData();
      lists->selectRowIndexes_byExtendingSelection({static_cast<long>(m_selTermList)}, false);
      lists->scrollRowToVisible(static_cast<long>(m_selTermList));
    } else {
      saveChangesToLibrary();
    }
    initTermsList();
    setListViewControls();
  });
}

void OZTermListDialogController::onRenameList(pf::Object*) {
  if (!writable()) return;
  command([&] {
    saveChangesToLibrary();
    pf::TableView* lists = m_listsTableView.get();
    const long row =
        lists && lists->numberOfSelectedRows() > 0 ? *lists->selectedRowIndexes().begin() : -1;
    const pf::String old = row >= 0 && row < static_cast<long>(m_termListNames.size())
                               ? m_termListNames[static_cast<std::size_t>(row)]
                               : pf::String();
    const std::optional<OZTLNameController::Result> named =
        OZTLNameController::run(m_pTermsList.get(), old);
    if (!named || named->name.empty()) return;
    // A refused name throws here, before the names are rebuilt, so the table keeps showing the old
    // one.
    if (m_pTermList)
      HVServices::FailOnError(m_pTermList->SetName(Common::WideText(named->name).c_str()));
    buildTermListsArray();
    if (lists) lists->reloadData();
  });
}

void OZTermListDialogController::onDeleteList(pf::Object*) {
  if (!writable()) return;
  command([&] {
    saveChangesToLibrary();
    if (!m_pTermList) return;
    const pf::String name = shownListName();
    const std::int64_t entries = m_pTermList->GetTermCount();
    // An empty list is deleted without a question; one with terms goes only on answer 1.
    if (entries > 0) {
      const pf::String text = pf::String::format(localized("deleteTermlistWarning"), name,
                                                 static_cast<long long>(entries));
      if (OZBasicAlert(localized("Refloom"), text, localized("OK"), localized("Cancel"),
                       std::nullopt) != 1)
        return;
    }
    HVServices::FailOnError(m_pTermsList->DeleteTermList(Common::WideText(name).c_str()));
    // The list no longer exists, so the pointer is dropped before the tables and controls are
    // refreshed.
    m_pTermList = nullptr;
    pf::TableView* lists = m_listsTableView.get();
    if (lists && m_selTermList >= 0) lists->deselectRow(static_cast<long>(m_selTermList));
    buildTermListsArray();
    initTermsList();
    if (lists) {
      lists->reloadData();
      // initTermsList has already moved a selection past the engine's count; this test is against
      // the rows the table shows.
      if (m_selTermList >= static_cast<std::int64_t>(m_termListNames.size())) --m_selTermList;
      if (m_selTermList >= 0)
        lists->selectRowIndexes_byExtendingSelection({static_cast<long>(m_selTermList)}, false);
    }
    setListViewControls();
  });
}

void OZTermListDialogController::onUpdateList(pf::Object*) {
  if (!writable()) return;
  command([&] {
    saveChangesToLibrary();
    if (!m_pTermList) initTermsList();
    if (!m_pTermList) return;
    LibraryDocument* doc = chosenLibrary();
    const pf::String name = shownListName();
    std::optional<OZAddTermsFromFieldsController::Choice> choice;
    // Journal lists have a dialog of their own for choosing fields. Both dialogs give the same
    // Choice, so the update itself is shared.
    if (m_pTermList->IsJournalList())
      choice = OZJournalListUpdateController::run(static_cast<std::int32_t>(m_selTermList),
                                                  m_pTermsList.get(), doc);
    else
      choice = OZAddTermsFromFieldsController::run(static_cast<std::int32_t>(m_selTermList),
                                                   m_pTermsList.get(), name, doc);
    if (!choice || choice->fields.empty() || !doc) return;
    updateListFromRecords(doc, choice->fields, choice->selectedOnly);
  });
}

void OZTermListDialogController::updateListFromRecords(LibraryDocument* doc,
                                                       const std::vector<std::int32_t>& fields,
                                                       bool selectedOnly) {
  Ovalith::CBasePtr<HVServices::IRecordList> records =
      selectedOnly ? doc->GetSelectedRecordList() : doc->currentRecordList();
  if (!records) return;
  // Read before the terms are added, so a name that cannot be read stops the update while the list
  // is unchanged.
  const pf::String name = shownListName();
  Ovalith::CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
  std::int64_t inserted = 0;
  HVServices::FailOnError(
      m_pTermList->AddTermsFromRecords(records.get(), static_cast<std::int16_t>(fields.size()),
                                       fields.data(), &inserted, progress.get()));
  tellTermsInserted(inserted, name);
  updateTableView();
}

void OZTermListDialogController::onLinkLists(pf::Object*) {
  if (!writable()) return;
  command([&] {
    saveChangesToLibrary();
    (void)OZLinkFieldsWithTermListsController::run();
    // Read again in case the dialog changed it, since an author list shows its delimiter boxes
    // cleared and disabled.
    if (m_pTermList) m_bAuthorList = m_pTermList->IsAuthorList();
    setListViewControls();
  });
}

void OZTermListDialogController::onImportList(pf::Object*) {
  if (!writable()) return;
  command([&] {
    saveChangesToLibrary();
    auto panel = pf::make<pf::OpenPanel>();
    panel->setTitle(localized("Choose a File"));
    panel->setPrompt(localized("Choose"));
    panel->setAllowedFileTypes({"txt"});
    panel->setDirectory(termListDialogDocuments());
    panel->setNameFieldStringValue(localized("untitled"));
    if (panel->runModal() != pf::PanelOK || panel->URLs().empty()) return;
    const std::optional<std::string> path = panel->URLs().front().filePath();
    // A chosen URL that names no file path ends the import without a message.
    if (!path) return;
    // One more try at the selected row before the user is told that nothing was inserted.
    if (!m_pTermList) initTermsList();
    if (!m_pTermList) {
      (void)OZBasicAlert(localized("Refloom"), localized("No terms inserted into the term list."),
                         std::nullopt, std::nullopt, std::nullopt);
      return;
    }
    Ovalith::CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
    std::int64_t inserted = 0;
    const HVServices::HVResult code =
        m_pTermList->ImportTerms(Common::WidePath(*path).c_str(), &inserted, progress.get());
    const pf::String name = shownListName();
    // A file the engine cannot read is said so, not passed off as holding no terms.
    HVServices::FailOnError(code);
    tellTermsInserted(inserted, name);
    updateTableView();
  });
}

// There is no writable() test because the terms are only read and go to a file;
// saveChangesToLibrary makes its own test before it writes delimiters.
void OZTermListDialogController::onExportList(pf::Object*) {
  command([&] {
    saveChangesToLibrary();
    auto panel = pf::make<pf::SavePanel>();
    panel->setAllowedFileTypes({Common::LocalString("txt")});
    panel->setExtensionHidden(true);
    panel->setTitle(localized("Terms export file"));
    panel->setDirectory(termListDialogDocuments());
    panel->setNameFieldStringValue(localized("untitled"));
    if (panel->runModal() != pf::PanelOK) return;
    const pf::String path = panel->filename();
    if (!m_pTermList) initTermsList();
    if (!m_pTermList) return;
    Ovalith::CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
    // A failed write is reported: an export that says nothing would look done.
    HVServices::FailOnError(
        m_pTermList->ExportTerms(Common::WidePath(path).c_str(), progress.get()));
  });
}

void OZTermListDialogController::onClose(pf::Object*) {
  // Closing is the last chance to store delimiter edits. Stopping the modal loop afterwards lets
  // run() go on and close the window.
  command([&] { saveChangesToLibrary(); });
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModal();
}

// --- data source

long OZTermListDialogController::numberOfRowsInTableView(pf::TableView& table) {
  // The lists table draws from the copied names, so it changes only after buildTermListsArray and
  // a reload, while the terms table asks the engine for its count each time.
  if (&table == m_listsTableView.get())
    return m_pTermsList ? static_cast<long>(m_termListNames.size()) : 0;
  if (!m_pTermList) return 0;
  const std::int64_t count = m_pTermList->GetTermCount();
  try {
    // Asking for the rows also refreshes the count line, which keeps the two in step on each
    // reload.
    updateTermListItemCount(static_cast<std::uint64_t>(count));
  } catch (short) {
    // The name for the count line could not be read: its alert is queued, the rows stand.
  }
  return static_cast<long>(count);
}

// A row out of range, or a term the engine cannot give, becomes an empty cell, so drawing the
// table does not fail.
pf::Value OZTermListDialogController::tableView_objectValueForTableColumn_row(
    pf::TableView& table, pf::TableColumn& column, long row) {
  if (&table == m_listsTableView.get()) {
    if (row < 0 || row >= static_cast<long>(m_termListNames.size()))
      return pf::Value(std::string());
    return pf::Value(m_termListNames[static_cast<std::size_t>(row)].displayUtf8());
  }
  if (!m_pTermList || row < 0) return pf::Value(std::string());
  Ovalith::CBasePtr<HVServices::IWideString> text;
  if (m_pTermList->IsJournalList()) {
    // A journal list has four columns, 0 to 3, named by the column identifier. "2" gives column 2,
    // "7" is held to 3, and text that is no number reads as 0.
    const std::int32_t c = std::clamp(std::atoi(column.identifier().c_str()), 0, 3);
    if (m_pTermList->GetJournalTerm(row, c, text.Out()) != 0) return pf::Value(std::string());
  } else if (m_pTermList->GetTerm(row, text.Out()) != 0) {
    return pf::Value(std::string());
  }
  return pf::Value(termListDialogText(text.get()).displayUtf8());
}

const pf::MethodTable& OZTermListDialogController::classMethods() {
  using C = OZTermListDialogController;
  // secretIdentity is entered as a method and not as an action, since it takes no sender and
  // returns a text.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onChangeDbSelection:", &C::onChangeDbSelection)
                            .action("onCreateList:", &C::onCreateList)
                            .action("onRenameList:", &C::onRenameList)
                            .action("onDeleteList:", &C::onDeleteList)
                            .action("onUpdateList:", &C::onUpdateList)
                            .action("onLinkLists:", &C::onLinkLists)
                            .action("onImportList:", &C::onImportList)
                            .action("onExportList:", &C::onExportList)
                            .action("onChangeCustomDelimState:", &C::onChangeCustomDelimState)
                            .action("onClose:", &C::onClose)
                            .action("onTabChosen:", &C::onTabChosen)
                            .action("onNewTerm:", &C::onNewTerm)
                            .action("onEditTerm:", &C::onEditTerm)
                            .action("onDeleteTerm:", &C::onDeleteTerm)
                            .action("onInsertTerm:", &C::onInsertTerm)
                            .method("secretIdentity", &C::secretIdentity);
  return t;
}

const pf::MethodTable& OZTermListDialogController::methods() const {
  return classMethods();
}
