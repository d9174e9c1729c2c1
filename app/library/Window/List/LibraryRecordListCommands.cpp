// The reference list's commands on the selection and the grid's own clicks: citing in
// the word processor, links, help, attaching a file on request, rating and read marks,
// the sort dialog and the views that take the list's place.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "Coreshelf/OZHelpContext.h"
#include "HVServices/FieldIds.h"
#include "HVServices/IRecordAttachments.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/ICitationInsertion.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Application/MessageWords.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZURL.h"
#include "app/library/Window/Dialogs/PdfRenameOptionsDialogController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryReferenceWindow.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Groups/OZSharedGroupsViewController.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/List/LibraryQuickSearchField.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/library/Window/Sync/SyncStatusViewController.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/preferences/Window/OZSortOptionsDialogController.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "app/references/Window/Fields/LinkToPdfAccViewCtrlr.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

// Each star of the rating column is this wide; right of the fifth is five stars.
constexpr long kRatingStarWidth = 16;

}  // namespace

// --- commands on the selection

void LibraryRecordList::OnPNWSInsertSelected(pf::Object*) {
  // Inserts the selected references as citations. Nothing is asked until the number goes over the
  // limit; a selection of exactly kLimit goes straight through.
  const long count = m_table->numberOfSelectedRows();
  if (count <= 0) return;
  constexpr std::int32_t kLimit = Refloom::ICitationInsertion::kMaxCitations;
  if (count > kLimit) {
    const pf::String message = pf::String::format(
        Common::localized("Group citations are limited to %d citations. Would you like to insert "
                          "just the first %d citations"),
        kLimit, kLimit);
    // Any answer other than 1 gives up the whole insertion, not just the part over the limit.
    if (OZBasicAlert(pf::String(u"Refloom"), message, Common::localized("Yes"),
                     Common::localized("No"), std::nullopt) != 1)
      return;
  }
  HVServices::IRequest* request = GetRequest();
  // The cast is not checked at run time, so the extension ID asked for has to be the one that
  // belongs to ICitationInsertion.
  auto* insertion = request ? static_cast<Refloom::ICitationInsertion*>(request->GetExtension(
                                  HVServices::ExtensionID::kCitationInsertion))
                            : nullptr;
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!insertion || !document) return;
  Ovalith::CBasePtr<HVServices::IDatabase> db = document->getDatabase();
  Ovalith::CBasePtr<HVServices::IRecordList> selected = GetSelectedRecordList();
  // The engine takes the first ones of a longer selection; its answer is not needed here.
  if (db && selected) (void)insertion->InsertCitations(db.get(), selected.get(), nullptr);
}

void LibraryRecordList::OnOpenURLLink(pf::Object*) {
  const long row = m_table->selectedRow();
  // readRow puts the row's record into m_currentRecord, which the commands here share. Each must
  // therefore read its row before using the member, and stop if the reading fails.
  if (row < 0 || !readRow(row)) return;
  OZURL(&m_currentRecord).DoOpenLink();
}

// Builds the menu on the first call and returns the same one afterwards. m_contextMenu owns it, so
// callers must not delete the pointer.
pf::Menu* LibraryRecordList::libContextMenu() {
  if (m_contextMenu) return m_contextMenu.get();
  struct Entry {
    const char* title;  // null: a separator
    const char* action;
  };
  // The order here is the order in the menu. A row without a title is a separator, a row with a
  // title but no action opens the rating submenu, and the rest are plain commands.
  static constexpr Entry kEntries[] = {
      {"Open in New Tab", "OnOpenInNewTab:"},
      {nullptr, nullptr},
      {"Edit References", "OnReferencesEditReferences:"},
      {"Copy", "copy:"},
      {"Copy Formatted", "OnEditCopyFormatted:"},
      {"E-mail Reference", "OnReferencesEmail:"},
      {nullptr, nullptr},
      {"Mark as Read", "OnReferencesMarkAsRead:"},
      {"Mark as Unread", "OnReferencesMarkAsUnread:"},
      {"Rating", nullptr},
      {nullptr, nullptr},
      {"Open URL", "OnOpenLink:"},
      {"OpenURL Link", "OnOpenURLLink:"},
      {nullptr, nullptr},
      {"Move References to Trash", "OnReferencesDeleteReferences:"},
  };
  static constexpr Entry kRatings[] = {
      {"No Stars", "OnReferencesRatedNone:"},
      {"One Star", "OnReferencesRatedOneStar:"},
      {"Two Stars", "OnReferencesRatedTwoStars:"},
      {"Three Stars", "OnReferencesRatedThreeStars:"},
      {"Four Stars", "OnReferencesRatedFourStars:"},
      {"Five Stars", "OnReferencesRatedFiveStars:"},
  };
  auto menu = pf::make<pf::Menu>();
  for (const Entry& entry : kEntries) {
    // This test has to come before the one for the action: a separator has neither title nor
    // action and would otherwise become a rating submenu with no title.
    if (!entry.title) {
      menu->addItem(pf::MenuItem::separatorItem());
      continue;
    }
    // Every row without an action gets the kRatings submenu. A second submenu would need a way to
    // tell the two apart.
    if (!entry.action) {
      auto ratings = pf::make<pf::Menu>();
      for (const Entry& rating : kRatings)
        (void)ratings->addItemWithTitle(Common::localized(rating.title), rating.action, u"");
      // The item has an empty selector because it only opens its submenu; the commands sit on the
      // items inside.
      pf::Ref<pf::MenuItem> item =
          menu->addItemWithTitle(Common::localized(entry.title), pf::Selector(), u"");
      item->setSubmenu(ratings);
      continue;
    }
    pf::Ref<pf::MenuItem> item =
        menu->addItemWithTitle(Common::localized(entry.title), entry.action, u"");
    // The list's own commands go to the list: the window's responder chain does not reach it.
    if (respondsTo(pf::Selector(entry.action))) item->setTarget(this);
  }
  // Kept only once it is complete, so the early return at the top gives out a finished menu.
  m_contextMenu = menu;
  return m_contextMenu.get();
}

void LibraryRecordList::OnNavigateReferenceList(pf::Object*) {
  if (pf::Window* w = m_table->window()) (void)w->makeFirstResponder(m_table.get());
}

void LibraryRecordList::OnNavigateReferenceEditor(pf::Object*) {
  m_quickEdit->makeFirstResponder();
}

namespace {

// Gives null when there is no window or when its controller is of another class, so callers have
// to test the result before using it.
SearchTableController* searchTableOf(pf::Window* window) {
  auto* controller =
      window ? dynamic_cast<OZLibraryWindowController*>(window->windowController()) : nullptr;
  return controller ? controller->searchTable() : nullptr;
}

}  // namespace

// Moves the keyboard to whichever search is showing: the search table in modes 2 and 3, the quick
// search field in mode 1. In another mode the focus stays where it is.
void LibraryRecordList::OnNavigateSearch(pf::Object*) {
  SearchBarLayoutController* bar = m_searchBar.get();
  pf::Window* window = m_table->window();
  if (!bar || !window) return;
  const long mode = bar->searchMode();
  if (mode == 2 || mode == 3) {
    if (SearchTableController* table = searchTableOf(window)) table->makeFirstResponder();
  } else if (mode == 1) {
    pf::View* field = nullptr;
    if (window->contentView())
      window->contentView()->visit([&](pf::View& v) {
        // The field is found by its identifier in the window's view tree. Hidden ones are passed
        // over, since focus there would be lost to the user, and the test of field keeps the first
        // match if the visit goes on.
        if (!field && v.identifier() == LibraryQuickSearchField::kIdentifier &&
            !v.isHiddenOrHasHiddenAncestor())
          field = &v;
      });
    if (field) (void)window->makeFirstResponder(field);
  }
}

// Switches between two modes: from 2 it goes to 1, and from any other mode, 3 included, to 2.
void LibraryRecordList::OnLibraryAdvancedSearch(pf::Object*) {
  SearchBarLayoutController* bar = m_searchBar.get();
  if (!bar) return;
  bar->setSearchMode(bar->searchMode() == 2 ? 1 : 2);
  // Read back from the bar, so that the layout records the mode the bar really has.
  m_layout.searchMode = static_cast<std::int32_t>(bar->searchMode());
  if (SearchTableController* table = searchTableOf(m_table->window())) table->makeFirstResponder();
}

void LibraryRecordList::checkSpelling(pf::Object*) {
  startSpellCheck(false);
}

// Checks the list from its first row on, where checkSpelling above turns list mode off and stays
// with the current reference.
void LibraryRecordList::OnToolsSpellCheckList(pf::Object*) {
  if (m_table->numberOfRows() == 0) return;
  // Both conditions matter: with rows 0 to 2 selected the first row may be the current one, yet
  // the selection still has to shrink to it. A selection that is already right is left alone.
  if (m_table->selectedRow() != 0 || m_table->numberOfSelectedRows() != 1)
    m_table->selectRowIndexes_byExtendingSelection({0}, false);
  startSpellCheck(true);
}

// Prepares the panel before the check starts: the detail pane is opened, the tab chosen and list
// mode set, and only then is the first text view asked for and given the focus. Without a panel,
// text view or window no check is started.
void LibraryRecordList::startSpellCheck(bool listMode) {
  if (ListDetailLayoutController* detail = listDetailController()) detail->openDetail();
  m_quickEdit->changeTab(1);
  AltReferenceViewController* panel = m_quickEdit->altReferenceViewController();
  if (panel) panel->setSpellCheckListMode(listMode);
  pf::TextView* text = panel ? panel->firstTextView() : nullptr;
  pf::Window* window = m_table->window();
  if (!text || !window) return;
  (void)window->makeFirstResponder(text);
  // Sent as the program's own step, not a menu's: a menu's check would end list mode.
  (void)pf::Application::shared().sendAction(pf::Selector("checkSpelling:"), text, nullptr);
}

void LibraryRecordList::resetSpellCheckRecordListMode() {
  if (AltReferenceViewController* panel = m_quickEdit->altReferenceViewController())
    panel->setSpellCheckListMode(false);
}

void LibraryRecordList::onHelp(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}

namespace {

// Attaches a file to the stored record and stores it; the text cache of its files follows.
bool attachToStoredRecord(LibraryDocument& document, const std::string& id,
                          const std::wstring& path, bool relative, bool updateTextCache) {
  // Both callers run this inside a try block; exceptions from loading or storing are not caught
  // here. False means that no link was stored.
  Ovalith::CBasePtr<HVServices::IDatabase> db = document.getUserDatabase();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IPdfCollection> files;
  if (!db || !extension || extension->GetPdfCollection(db.get(), files.Out()) != 0 || !files)
    return false;
  OZRecord record;
  LoadXML(db.get(), id.c_str(), record);
  // This is a separate copy of the field. AppendLink extends it, and the record knows nothing of
  // the new link until SetField writes the copy back, which must come before StoreXML.
  CStyledString links = record.GetField(HVServices::Fields::kFileAttachments);
  CPdfFieldHelper helper(files.get(), links.text, nullptr);
  if (!helper.AppendLink(links, &record, path, relative ? 1 : 0, false, false)) return false;
  record.SetField(HVServices::Fields::kFileAttachments, links);
  // The user's setting for updating term lists is read at each store, so a change to it applies
  // from the next attached file on.
  const bool terms = pf::UserDefaults::standard().integerForKey("termsUpdateDuringDataEntry") != 0;
  (void)StoreXML(db.get(), id.c_str(), record, terms);
  // Given the same text that was put into the record, so the helper and the record agree on the
  // list of files.
  helper.CommitChanges(links.text);
  UpdatePDFTextCache(db.get(), id.c_str(), updateTextCache);
  return true;
}

}  // namespace

// Takes its arguments as numbers: slots 0 and 1 hold the addresses of a std::string with the
// record ID and a std::wstring with the path, slots 2 and 3 are flags where anything but 0 means
// true. The caller must pass exactly these types and keep both strings alive during the call.
// Fewer than four slots, a null address or an empty string gives false.
bool LibraryRecordList::OnLibraryAppendAttachment(const HVServices::ParameterVector* params) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document || !params || params->size() < 4) return false;
  const auto* id = reinterpret_cast<const std::string*>(static_cast<std::intptr_t>((*params)[0]));
  const auto* path =
      reinterpret_cast<const std::wstring*>(static_cast<std::intptr_t>((*params)[1]));
  if (!id || id->empty() || !path || path->empty()) return false;
  const bool relative = (*params)[2] != 0;
  const bool updateTextCache = (*params)[3] != 0;
  try {
    // The editor that shows the reference takes the file, so that the user's unsaved edits
    // and the new link are saved (or dropped) together.
    if (LibraryReferenceWindow* window = document->getOpenRefWinCon(*id))
      return window->doAttachFile(*path, relative);
    // Tried after the windows. The panel takes the file only if it shows this very record and can
    // attach at the moment; otherwise the stored record is changed directly.
    if (m_quickEdit && m_quickEdit->isDisplayingRecordID(*id) && m_quickEdit->canAttachFile())
      return m_quickEdit->attachFile(*path, relative);
    if (!attachToStoredRecord(*document, *id, *path, relative, updateTextCache)) return false;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
  // Reached only when the stored record took the file; the window and the panel return their own
  // result above.
  reloadData();
  UpdateQuickEdit(false);
  return true;
}

// Gives null for a negative row, a row without an ID, a closed library or a reference with no
// window, so callers can treat all of these as not open. The window is not owned by the caller.
LibraryReferenceWindow* LibraryRecordList::getOpenRefWinConForRow(long row) const {
  pf::Ref<LibraryDocument> document = m_document.lock();
  const std::string id = row < 0 ? std::string() : recordIDAtRow(row);
  return document && !id.empty() ? document->getOpenRefWinCon(id) : nullptr;
}

bool LibraryRecordList::isValidDropTarget(const pf::DraggingInfo& info) {
  return m_quickEdit && m_quickEdit->isValidDropTarget(info);
}

bool LibraryRecordList::handleProxyDrop(const pf::DraggingInfo& info) {
  return m_quickEdit && m_quickEdit->handleDragOperation(info);
}

// Picks the place that should take the file, in fixed order: the reference's own window, then the
// quick-edit panel, then a dialog for the stored record.
void LibraryRecordList::OnLinkToPDF(pf::Object* sender) {
  const long row = m_table->selectedRow();
  if (row < 0) return;
  if (LibraryReferenceWindow* window = getOpenRefWinConForRow(row)) {
    if (pf::Responder* rows = window->itemView())
      (void)rows->tryToPerform(pf::Selector("OnLinkToPDF:"), sender);
    // Returns even if the window has no item view. Going on would change the stored record while a
    // window holds it open.
    return;
  }
  if (m_quickEdit && m_quickEdit->canAttachFile()) {
    m_quickEdit->attachPDF(sender);
    return;
  }
  CPdfFieldHelper::RunLinkToPdfDlg(m_table ? m_table->window() : nullptr, this);
}

// Turns the panel's answer into a path and a code. Only the first chosen URL is used, and one that
// is no file path counts as a cancel: code 1 with such a URL is passed on as an empty path and 0.
void LibraryRecordList::linkToPDFDidEnd_returnCode_contextInfo(pf::OpenPanel& panel, long code,
                                                               LinkToPdfAccViewCtrlr* accessory) {
  const std::optional<std::string> path =
      code == 1 && !panel.URLs().empty() ? panel.URLs().front().filePath() : std::nullopt;
  (void)linkToPDFDidEnd(
      path ? Common::WidePath(*path) : std::wstring(), path ? 1 : 0,
      accessory ? accessory->copiesIntoDataFolder() : CPdfFieldHelper::GetCopyToPdfFolderPref());
}

// Links the chosen file to the stored record of the selected row. False covers a cancel, a missing
// path, row or record ID, and a failure; the list is reloaded only after success.
bool LibraryRecordList::linkToPDFDidEnd(const std::wstring& path, long returnCode, bool relative) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  const long row = m_table->selectedRow();
  if (returnCode != 1 || path.empty() || !document || row < 0) return false;
  const std::string id = recordIDAtRow(row);
  if (id.empty()) return false;
  try {
    // The last argument asks for the text cache to be updated. OnLibraryAppendAttachment leaves
    // that choice to its caller instead.
    if (!attachToStoredRecord(*document, id, path, relative, true)) return false;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
  reloadData();
  UpdateQuickEdit(false);
  return true;
}

void LibraryRecordList::OnOpenLinkPDF(pf::Object*) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  const long row = m_table->selectedRow();
  if (!document || row < 0 || !readRow(row)) return;
  const std::wstring links = m_currentRecord.GetField(HVServices::Fields::kFileAttachments).text;
  // A reference without files is an ordinary case, so the command ends here without a message.
  if (links.empty()) return;
  CPdfFieldHelper helper(document->getPdfCollection(), L"", nullptr);
  helper.LaunchLinkExtern(links, 0);
}

// Asks the same place that OnSaveAttachmentAs would use: the item view of an open window,
// otherwise the stored record. In the second case it reads the row and so replaces
// m_currentRecord, although it looks like a plain query.
bool LibraryRecordList::CanSaveAttachmentAs() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  const long row = m_table->selectedRow();
  if (!document || row < 0) return false;
  try {
    if (LibraryReferenceWindow* window = getOpenRefWinConForRow(row)) {
      // The item view comes as a responder and is cast across to pf::Object, which has
      // performAction. No view, or one of another kind, gives null and so the answer false.
      auto* rows = dynamic_cast<pf::Object*>(window->itemView());
      pf::MenuItem probe(pf::String(), pf::Selector("OnSaveAttachmentAs:"));
      return rows && rows->performAction(pf::Selector("validateMenuItem:"),
                                         pf::Value(pf::Ref<pf::Object>(&probe)));
    }
    if (!readRow(row)) return false;
    CPdfFieldHelper helper(document->getPdfCollection(), L"", nullptr);
    return helper.CanSavePdfAs(m_currentRecord.GetField(HVServices::Fields::kFileAttachments).text,
                               0);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

void LibraryRecordList::OnSaveAttachmentAs(pf::Object* sender) {
  const long row = m_table->selectedRow();
  // The check is repeated here, so the command does nothing when it is sent without the menu
  // having asked first.
  if (row < 0 || !CanSaveAttachmentAs()) return;
  if (LibraryReferenceWindow* window = getOpenRefWinConForRow(row)) {
    if (pf::Responder* rows = window->itemView())
      (void)rows->tryToPerform(pf::Selector("OnSaveAttachmentAs:"), sender);
    return;
  }
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document || !readRow(row)) return;
  CPdfFieldHelper helper(document->getPdfCollection(), L"", nullptr);
  helper.RunSavePdfAsDlg(m_currentRecord.GetField(HVServices::Fields::kFileAttachments).text, 0,
                         m_table ? m_table->window() : nullptr, this);
}

// Answers like the panel for linking: a cancel, a missing URL and a URL that is no file path all
// arrive at the next method as an empty path with code 0.
void LibraryRecordList::saveAttachmentAsDidEnd_returnCode_contextInfo(pf::SavePanel& panel,
                                                                      long code, void*) {
  const std::optional<pf::Url> url = code == 1 ? panel.URL() : std::nullopt;
  const std::optional<std::string> path = url ? url->filePath() : std::nullopt;
  (void)saveAttachmentAsDidEnd(path ? Common::WidePath(*path) : std::wstring(), path ? 1 : 0);
}

bool LibraryRecordList::saveAttachmentAsDidEnd(const std::wstring& path, long returnCode) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  const long row = m_table->selectedRow();
  // The row is read again because m_currentRecord is shared, and other commands may have replaced
  // it while the panel was open.
  if (returnCode != 1 || path.empty() || !document || row < 0 || !readRow(row)) return false;
  CPdfFieldHelper helper(document->getPdfCollection(), L"", nullptr);
  return helper.SavePdfAs(m_currentRecord.GetField(HVServices::Fields::kFileAttachments).text, 0,
                          path);
}

// The window comes first and the panel second, as for files, but there is no dialog after them: if
// neither can take the figure, nothing happens.
void LibraryRecordList::OnReferencesAttachFigure(pf::Object* sender) {
  const long row = m_table->selectedRow();
  if (row < 0) return;
  if (LibraryReferenceWindow* window = getOpenRefWinConForRow(row)) {
    if (pf::Responder* rows = window->itemView())
      (void)rows->tryToPerform(pf::Selector("OnReferencesAttachFigure:"), sender);
    return;
  }
  if (m_quickEdit && m_quickEdit->canAttachFile()) m_quickEdit->attachFigure(sender);
}

// An open window shows its own figure. Otherwise the stored record is read, and an empty figure
// field ends the command quietly.
void LibraryRecordList::OnReferencesOpenFigure(pf::Object* sender) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  const long row = m_table->selectedRow();
  if (!document || row < 0) return;
  if (LibraryReferenceWindow* window = getOpenRefWinConForRow(row)) {
    window->openFigure(sender);
    return;
  }
  if (!readRow(row)) return;
  const std::wstring key = m_currentRecord.GetField(HVServices::Fields::kFigure).text;
  if (key.empty()) return;
  CImageFieldHelper helper(document->getImageCollection(), L"");
  (void)helper.LaunchImage(key);
}

void LibraryRecordList::_check_sync_data_folder_rebuild(const std::string& path) {
  if (pf::Ref<LibraryDocument> document = m_document.lock())
    document->_check_sync_data_folder_rebuild(path.c_str());
}

// --- the grid's own writes

bool LibraryRecordList::_on_records_changed_in_grid_field_value(HVServices::IRecordList* records,
                                                                HVServices::FieldID field,
                                                                const std::wstring& value) {
  // Writes one value into every record of the given list. The list is reloaded after success and
  // after failure alike, so it shows what is really stored.
  pf::Ref<LibraryDocument> document = m_document.lock();
  Ovalith::CBasePtr<HVServices::IDatabase> db = document ? document->getDatabase() : nullptr;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!records || !db || !extension) return false;
  try {
    // A refusal is the engine's to explain: its message is queued for an alert.
    HVServices::FailOnError(extension->SetFieldText(db.get(), records, field, value.c_str(), 0, 0));
    // Rating a reference can also mark it as read, if the user has chosen that. This is a second
    // write after the first: if it fails, the method returns false although the rating has already
    // been written.
    if (field == HVServices::Fields::kRating && Common::Preferences::bReadIfRatingIsChanged)
      HVServices::FailOnError(
          extension->SetFieldText(db.get(), records, HVServices::Fields::kRead, L"1", 0, 0));
  } catch (...) {
    Common::LogCaught();
    reloadData();
    return false;
  }
  reloadData();
  return true;
}

// Handles clicks on the rating and read columns. True means the click is used up, even if nothing
// was changed; false leaves it to the caller.
bool LibraryRecordList::handleMouseEventInGrid(pf::Point point) {
  const long row = m_table->rowAtPoint(point);
  const long column = m_table->columnAtPoint(point);
  if (row < 0 || column < 0 || column >= m_table->numberOfColumns()) return false;
  // A column's identifier is its field ID written as a decimal number. atoi gives 0 for text that
  // is no number.
  const auto field = static_cast<HVServices::FieldID>(
      std::atoi(m_table->tableColumns()[static_cast<std::size_t>(column)]->identifier().c_str()));
  // Makes a list with just the clicked record, so a click changes that row alone even when several
  // are selected. Any step that fails gives an empty pointer, and then nothing is written.
  auto recordOfRow = [&]() -> Ovalith::CBasePtr<HVServices::IRecordList> {
    pf::Ref<LibraryDocument> document = m_document.lock();
    Ovalith::CBasePtr<HVServices::IRecordList> one;
    const std::string id = recordIDAtRow(row);
    if (!document || !document->dbList() || id.empty() ||
        document->dbList()->CreateRecordList(one.Out()) != 0 || !one ||
        one->AddRecordKey(id.c_str()) != 0)
      return {};
    return one;
  };
  if (field == HVServices::Fields::kRating) {
    // Only a row that is already selected can be rated; a click on another row returns false and
    // changes no rating.
    if (m_bIsTableViewReadOnly || !m_table->isRowSelected(row)) return false;
    const long x =
        static_cast<long>(point.x - m_table->frameOfCellAtColumn_row(column, row).minX());
    // On or left of the cell's edge there is no star. The click is still used up.
    if (x <= 0) return true;
    // Stars count 20 each. An x of 5 gives 20, 16 gives 40 and 79 gives 100; from 80 on it is
    // always 100.
    const long clicked = x < 5 * kRatingStarWidth ? 20 * (x / kRatingStarWidth + 1) : 100;
    resetCurrentRow();
    if (!readRow(row)) return true;
    // An empty field or one without a number reads as 0, the same as no stars.
    const long current = static_cast<long>(std::wcstol(
        m_currentRecord.GetField(HVServices::Fields::kRating).text.c_str(), nullptr, 10));
    // A click on the last star shown takes that star away.
    const long rating = clicked == current && x < 5 * kRatingStarWidth ? clicked - 20 : clicked;
    // With 60 stored, a click on the third star writes 40, and with 20 stored a click on the first
    // writes 0. Right of the fifth star nothing is taken away, so 100 stays 100.
    if (Ovalith::CBasePtr<HVServices::IRecordList> one = recordOfRow())
      (void)_on_records_changed_in_grid_field_value(one.get(), field, std::to_wstring(rating));
    UpdateQuickEdit(false);
    return true;
  }
  if (field == HVServices::Fields::kRead) {
    // In a read-only list the click is used up without a change, unlike in the rating column,
    // which returns false.
    if (m_bIsTableViewReadOnly) return true;
    resetCurrentRow();
    if (!readRow(row)) return true;
    // Only the text 1 counts as read. An empty field is therefore unread, and the first click on
    // it writes 1.
    const bool read = m_currentRecord.GetField(HVServices::Fields::kRead).text == L"1";
    if (Ovalith::CBasePtr<HVServices::IRecordList> one = recordOfRow())
      (void)_on_records_changed_in_grid_field_value(one.get(), field, read ? L"0" : L"1");
    UpdateQuickEdit(false);
    return true;
  }
  return false;
}

// --- the sort dialog

void LibraryRecordList::OnReferencesSortReferences(pf::Object*) {
  m_sortDialog = OZSortOptionsDialogController::sortOptionsDialogController_permitDefaultLocale(
      m_sortSpec, true);
  // This second reference keeps the dialog alive to the end of the method, since sortDialogDidEnd
  // clears the member while it is still using the dialog.
  pf::Ref<OZSortOptionsDialogController> dialog = m_sortDialog;
  const long code = dialog->runSheet(m_tableView->window());
  sortDialogDidEnd(*dialog, code);
}

// Applies the chosen order for code 1 only, and reloads only if sortRecordList returns true.
void LibraryRecordList::sortDialogDidEnd(OZSortOptionsDialogController& dialog, long code) {
  if (code == 1) {
    // Kept as a header click's order is: the list's own order from now on.
    if (sortRecordList(dialog.sortSpec())) reloadData();
  }
  // Cleared only if the member still holds this dialog, so one put there in the meantime is not
  // dropped.
  if (m_sortDialog.get() == &dialog) m_sortDialog = nullptr;
}

// --- what the panel shows in the list's place

void LibraryRecordList::setDisplayMode(std::int32_t mode) {
  // Only modes 4 and 5 replace the list. Every other value is treated as 0, which shows the list
  // itself.
  const std::int32_t shown = mode == 4 || mode == 5 ? mode : 0;
  ListDetailLayoutController* detail = listDetailController();
  if (shown != 0) {
    // The detail pane makes room for the view; it opens again with the list.
    if (m_shownView == 0) {
      // Remembered only when leaving the list. Going from view 4 straight to 5 must not come here
      // again, since the pane is closed by then and the remembered state would turn false. Without
      // a detail controller the layout's own flag is used, so it has to be read before the next
      // line clears it.
      m_restoreDetailToOpen = detail ? detail->detailIsOpen() : m_layout.detailOpen;
      m_layout.detailOpen = false;
      if (detail && detail->detailIsOpen()) detail->closeDetail();
    }
    m_scroll->setHidden(true);
  } else {
    m_scroll->setHidden(false);
    // Only on the way back from such a view: a pane the user closed since stays closed.
    if (m_shownView != 0 && m_restoreDetailToOpen) {
      // For a pane that was open, going 0, 4, 5, 0 remembers true at the first step and opens it
      // again at the last. Going from 0 to 0 does not get here.
      m_layout.detailOpen = true;
      if (detail && !detail->detailIsOpen()) detail->openDetail();
    }
  }
  // The sync status takes the list's place while its group is shown, and keeps itself
  // current only then.
  const bool syncShown = shown == 4;
  // The controller is asked for only if its view is to be shown or already exists, so hiding a
  // view that was never used does no work.
  if (syncShown || m_syncStatusPane) {
    SyncStatusViewController* sync = syncStatusViewController();
    // Hidden equal to syncShown means that the pane is in the wrong state. The appear and
    // disappear calls therefore come once per real change, and setting mode 4 twice does not
    // repeat them.
    if (pf::View* pane = sync->view(); pane && pane->isHidden() == syncShown) {
      pane->setHidden(!syncShown);
      if (syncShown) {
        sync->viewDidAppear();
        sync->idleUpdate();
      } else
        sync->viewWillDisappear();
    }
  }
  // So does the shared-groups panel while its set is shown.
  if (shown == 5 || m_sharedGroupsPanel)
    if (pf::View* pane = sharedGroupsViewController()->view()) pane->setHidden(shown != 5);
  // Set last, because the tests above compare the new mode with the one shown until now.
  m_shownView = shown;
}
