// The libraries panel: what the program opens at start, the list of libraries to open,
// the desktop search choice and the library's name in reference windows' titles.
#include <cstdlib>
#include <string>

#include "app/preferences/Window/OZDefaultLibraryDataSource.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/preferences/Window/PrefsTableView.h"
#include "foundation/Common/Preferences.h"
#include "pf/ui/Document.h"
#include "pf/ui/DocumentController.h"

namespace {

constexpr const char* kSpotlightKey = "SupportSpotlightPref";
// This number is both an item's index in librariesToOpenAction and a value of
// iLastSelectedLibraryAction, because the save stores the selected index unchanged. Moving the
// popup's items changes what a stored number means.
constexpr long kOpenListedLibraries = 1;

// A missing document controller counts as no open document, so the callers need no null test of
// their own.
bool AnyDocumentOpen() {
  pf::DocumentController* documents = pf::DocumentController::sharedIfAny();
  return documents && !documents->documents().empty();
}

void EnableButton(const pf::Weak<pf::Button>& button, bool on) {
  if (pf::Button* b = button.get()) b->setEnabled(on);
}

}  // namespace

void PreferencesController::getCurrentLibrariesPrefs() {
  namespace Prefs = Common::Preferences;
  m_defaultLibraryDataSource = pf::make<OZDefaultLibraryDataSource>();
  PrefsTableView* table = librariesToOpenTable.get();
  if (table) {
    // The table takes its rows through the new data source, so it is linked before reloadData asks
    // for them.
    table->setDataSource(m_defaultLibraryDataSource.get());
    table->setDelegate(m_defaultLibraryDataSource.get());
    table->reloadData();
  }
  Prefs::iLastSelectedLibraryAction.Synch();
  const long action = Prefs::iLastSelectedLibraryAction;
  // With a document open, the stored action decides: 1 enables the add button and lets rows be
  // selected, 0 does neither. With none open there is nothing to add, so the add button is off
  // whatever the action.
  if (AnyDocumentOpen()) {
    const bool listed = action == kOpenListedLibraries;
    EnableButton(addOpenLibraries, listed);
    m_defaultLibraryDataSource->setAllowSelection(listed);
    if (listed && table) table->deselectAll();
  } else {
    EnableButton(addOpenLibraries, false);
    m_defaultLibraryDataSource->setAllowSelection(true);
  }
  // This comes after the deselection above, so that the delete button follows the selection that
  // is left.
  EnableButton(deleteSelectedLibraryButton, table && table->numberOfSelectedRows() > 0);
  Prefs::bShowNameInRefWindow.Synch();
  if (pf::Button* b = showLibNameInRefWindowCheck.get())
    b->setState(Prefs::bShowNameInRefWindow ? pf::OnState : pf::OffState);
  // The desktop search choice has a value from the first time the panel is shown.
  std::optional<pf::String> spotlight = GetPreferenceValue(kSpotlightKey);
  if (!spotlight) {
    // The value written also goes into the local copy, so the popup code below needs no second
    // read.
    SetPreferenceValue_value(kSpotlightKey, pf::Value("1"));
    spotlight = pf::String(u"1");
  }
  if (pf::PopUpButton* p = spotlightSupportChoice.get()) {
    p->setEnabled(true);
    // atol gives 0 for text that is not a number, which selects item 0. A number outside the
    // popup, such as 9 with three items, falls back to item 1.
    const long index = std::atol(spotlight->utf8().value_or("").c_str());
    p->selectItemAtIndex(index >= 0 && index < p->numberOfItems() ? index : 1);
  }
  if (pf::PopUpButton* p = librariesToOpenAction.get())
    p->selectItemAtIndex(action >= 0 && action < p->numberOfItems() ? action : 0);
}

// Puts the defaults into the controls and empties the list without assigning a preference;
// saveCurrentLibrariesPrefs does that from what the controls then hold.
void PreferencesController::setDefaultLibrariesPrefs() {
  if (pf::Button* b = showLibNameInRefWindowCheck.get())
    b->setState(Common::Preferences::bShowNameInRefWindow.GetDefault() ? pf::OnState
                                                                       : pf::OffState);
  if (pf::PopUpButton* p = spotlightSupportChoice.get()) p->selectItemAtIndex(1);
  // The loop below dereferences the data source, which is null if getCurrentLibrariesPrefs has not
  // run yet.
  if (!m_defaultLibraryDataSource)
    m_defaultLibraryDataSource = pf::make<OZDefaultLibraryDataSource>();
  PrefsTableView* table = librariesToOpenTable.get();
  if (table) table->deselectAll();
  // The array is looked at again on every pass, so taking index 0 works while it shrinks: three
  // libraries go in three passes.
  while (!m_defaultLibraryDataSource->arrayOfLibraries().empty())
    m_defaultLibraryDataSource->removeLibrary(0);
  if (table) table->reloadData();
  m_defaultLibraryDataSource->setAllowSelection(false);
  if (pf::PopUpButton* p = librariesToOpenAction.get()) p->selectItemAtIndex(0);
  EnableButton(addOpenLibraries, false);
  EnableButton(deleteSelectedLibraryButton, false);
}

bool PreferencesController::saveCurrentLibrariesPrefs() {
  namespace Prefs = Common::Preferences;
  pf::Button* showName = showLibNameInRefWindowCheck.get();
  Prefs::bShowNameInRefWindow.Synch();
  bool stored = (Prefs::bShowNameInRefWindow = showName && showName->state() == pf::OnState);
  if (pf::PopUpButton* p = spotlightSupportChoice.get())
    SetPreferenceValue_value(kSpotlightKey,
                             pf::Value(std::to_string(std::max(0L, p->indexOfSelectedItem()))));
  if (m_defaultLibraryDataSource) m_defaultLibraryDataSource->saveLibraries();
  if (pf::PopUpButton* p = librariesToOpenAction.get()) {
    Prefs::iLastSelectedLibraryAction.Synch();
    // A selected index of -1 becomes 0 before it is stored. The assignment stands left of &&, so
    // it is carried out even when the earlier one gave false.
    stored = (Prefs::iLastSelectedLibraryAction =
                  static_cast<int>(std::max(0L, p->indexOfSelectedItem()))) &&
             stored;
  }
  return stored;
}

void PreferencesController::addOpenlibraries(pf::Object*) {
  pf::DocumentController* documents = pf::DocumentController::sharedIfAny();
  if (!documents || !m_defaultLibraryDataSource) return;
  bool added = false;
  for (const auto& document : documents->documents()) {
    const std::optional<pf::Url>& url = document->fileURL();
    std::optional<std::string> path = url ? url->filePath() : std::nullopt;
    // A document without a file path is skipped. One path accepted by addLibrary is enough to
    // reload the table and mark the panel changed; if none is, the method leaves both alone.
    if (path && !path->empty() && m_defaultLibraryDataSource->addLibrary(*path)) added = true;
  }
  if (!added) return;
  if (PrefsTableView* table = librariesToOpenTable.get()) table->reloadData();
  setPanelDirty(kLibrariesPanel);
}

void PreferencesController::deleteSelectedLibrary(pf::Object*) {
  PrefsTableView* table = librariesToOpenTable.get();
  if (table && m_defaultLibraryDataSource && table->selectedRow() >= 0) {
    m_defaultLibraryDataSource->removeLibrary(table->selectedRow());
    table->reloadData();
    setPanelDirty(kLibrariesPanel);
  }
  // Checked after the removal, since the reload may leave no row or no selection for the button to
  // act on.
  if (!table || table->numberOfRows() == 0 || table->numberOfSelectedRows() == 0)
    EnableButton(deleteSelectedLibraryButton, false);
}

void PreferencesController::onChangeLibraryAction(pf::Object*) {
  // Without an open document the action does not matter to the add button, and the list's
  // selection is left as it is.
  if (!AnyDocumentOpen()) {
    EnableButton(addOpenLibraries, false);
    return;
  }
  pf::PopUpButton* p = librariesToOpenAction.get();
  const bool listed = p && p->indexOfSelectedItem() == kOpenListedLibraries;
  EnableButton(addOpenLibraries, listed);
  if (m_defaultLibraryDataSource) m_defaultLibraryDataSource->setAllowSelection(listed);
  if (listed) return;
  // Another action than the listed libraries drops the selection, and the delete button goes off
  // with it.
  if (PrefsTableView* table = librariesToOpenTable.get()) {
    table->deselectAll();
    table->setNeedsDisplay(true);
  }
  EnableButton(deleteSelectedLibraryButton, false);
}

void PreferencesController::onLibrariesToOpenTableSelChanged(pf::Object*) {
  PrefsTableView* table = librariesToOpenTable.get();
  EnableButton(deleteSelectedLibraryButton, table && table->numberOfSelectedRows() > 0);
}
