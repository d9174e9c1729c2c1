/*
 * Runs one open library: its window, its controllers and its answers to changes in records and
 * preferences. The constructor makes the controllers and registers for notifications, but the
 * library reaches the controllers only in windowControllerDidLoadNib, which builds the window's
 * content, shows a first group and restores the saved frame and tabs. A short timer then tells the
 * controllers that the library is open. Most library queries go through getUserDatabase, and
 * callers must allow for it returning null. The destructor takes things down in a fixed order,
 * with the library released last.
 */
#include "app/library/Window/Document/LibraryDocument.h"

#include "app/library/Window/Document/LibraryPaneViews.h"
#include "app/library/Window/Sync/ActivityPopover.h"

#include <cstdio>

#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/IPdfCollection.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationHelper.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/core/Window/OZColorExtensions.h"
#include "app/library/GroupWindowParams.h"
#include "app/library/Window/Document/LibraryFindFullText.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/Document/OZLibraryWindow.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Document/OZStatusView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Timer.h"
#include "pf/spell/SpellChecker.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

// The window's place and size as the library keeps it (property 9).
std::string savedFrameText(const pf::Rect& frame) {
  // Coordinates are rounded to whole numbers: a frame at 10.6, 20 sized 1400 by 800 is kept as "11
  // 20 1400 800", the form frameFromSavedText reads.
  char text[96];
  std::snprintf(text, sizeof text, "%.0f %.0f %.0f %.0f", frame.origin.x, frame.origin.y,
                frame.size.width, frame.size.height);
  return text;
}

std::optional<pf::Rect> frameFromSavedText(const std::string& text) {
  double x = 0, y = 0, w = 0, h = 0;
  // All four numbers must be there and the size must be positive, so "0 0 0 800" is refused and
  // the window keeps its default frame. The origin may be negative.
  if (std::sscanf(text.c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0)
    return std::nullopt;
  return pf::Rect(x, y, w, h);
}

}  // namespace

LibraryDocument::LibraryDocument()
    : m_pController(std::make_unique<TMacGeneralControllerImp<CLibraryController>>(this)),
      m_libraryRecordManager(pf::make<LibraryRecordManager>(this)),
      m_findFullText(std::make_unique<LibraryFindFullText>(*this)) {
  // These handlers hold a plain pointer to the document, so they must be removed before it is
  // destroyed; the destructor does that by naming the same observer.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, kIsReadOnlyQuery, pf::Value(),
      [this](const pf::Notification& n) { handleReadOnlyQuery(n); });
  pf::NotificationCenter::defaultCenter().addObserver(
      this, FontBroadcastingTV::kPrefsChange, pf::Value(),
      [this](const pf::Notification& n) { OnPrefsChange(n); });
  pf::NotificationCenter::defaultCenter().addObserver(
      this, "OZAppAppearanceChanged", pf::Value(),
      [this](const pf::Notification&) { appAppearanceChanged(); });
  for (const char* name :
       {"AddConnectionFavorite", "RemoveConnectionFavorite", "ConnectionFavoritesChanged"})
    pf::NotificationCenter::defaultCenter().addObserver(
        this, name, pf::Value(),
        [this](const pf::Notification& n) { doConnectionFavoritesChanged(n); });
}

LibraryDocument::~LibraryDocument() {
  // Comes first, so that no notification reaches the document while its parts are being taken
  // down.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  // Stops the open-library notice if the document goes before it has fired.
  if (m_openNotice) m_openNotice->invalidate();
  // The controllers go before the library they hold; the online searches before the group
  // controller they report to.
  endOnlineSearches();
  if (m_activityPopover && m_activityPopover->popover()) m_activityPopover->popover()->close();
  m_activityPopover = nullptr;
  m_groupsPane = nullptr;
  // This plain pointer may refer to the controller owned by the next member, so it is cleared
  // before that controller is destroyed.
  m_groupController = nullptr;
  m_ownedGroupController.reset();
  m_pController.reset();
  releaseLibrary();
}

CLibraryController* LibraryDocument::libraryController() const {
  return m_pController.get();
}

// --- accessors

Ovalith::CBasePtr<HVServices::IDatabase> LibraryDocument::getUserDatabase() const {
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  // The user's library is the first in the list. The result code is dropped, so callers test the
  // pointer instead.
  if (m_dbList && m_dbList->GetCount() > 0) (void)m_dbList->GetDatabaseAt(0, database.Out());
  return database;
}

Ovalith::CBasePtr<HVServices::IDatabase> LibraryDocument::getDatabase() {
  return getUserDatabase();
}

std::int64_t LibraryDocument::spellCheckerDocumentTag() {
  // Zero means no tag yet. It is made on first use and kept, so that one document goes on using
  // the same tag.
  if (m_spellCheckerDocumentTag == 0)
    m_spellCheckerDocumentTag = pf::spell::SpellChecker::uniqueSpellDocumentTag();
  return m_spellCheckerDocumentTag;
}

Ovalith::CBasePtr<HVServices::IRecordList> LibraryDocument::GetRecordList() const {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  if (database) (void)database->GetAllRecords(all.Out());
  return all;
}

std::int64_t LibraryDocument::getRecordCount() const {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  // -1 means no library is open, as against 0 for an empty one.
  return database ? database->GetRecordCount() : -1;
}

bool LibraryDocument::IsReadOnly() const {
  // The engine's own test: the controllers that could answer are not there before the
  // window is made, and a library is no less read-only for that.
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  bool readOnly = false;
  // When the question cannot be put or fails, the library counts as writable.
  if (!database || !extension || extension->IsReadOnly(database.get(), &readOnly) != 0)
    return false;
  return readOnly;
}

void LibraryDocument::refreshRecords(const std::vector<std::string>& recordIDs) {
  // Holds the manager for the whole loop, whatever a refresh sets off.
  pf::Ref<LibraryRecordManager> manager = m_libraryRecordManager;
  for (const std::string& id : recordIDs) {
    // A record that no view shows needs no refresh, since there is nothing on screen to update.
    if (manager->viewCount(id.c_str()) <= 0) continue;
    // A proxy of its own keeps the record while it is refreshed.
    pf::Ref<LibraryRecordProxy> proxy = manager->libraryRecordProxy_delegate(id.c_str(), nullptr);
    if (proxy && proxy->libraryRecord()) (void)proxy->libraryRecord()->refreshRecord();
  }
}

// --- the window

void LibraryDocument::makeWindowControllers() {
  auto window = pf::make<OZLibraryWindow>(pf::Rect(0, 0, 1400, 800), pf::WindowStyleStandard);
  // The window keeps this closure, so the document is captured weakly: the closure does not keep
  // it alive, and once it has gone the panes come back as null.
  window->activeTabPanes = [weak = pf::Weak<LibraryDocument>(this)] {
    pf::Ref<LibraryDocument> doc = weak.lock();
    LibraryRecordList* list = doc ? doc->libraryRecordList() : nullptr;
    OZQuickEditController* editor = list ? list->quickEditController() : nullptr;
    // The first slot is always null here; the others are the record table and the quick editor.
    // The editor's view is given only if already loaded, so that asking for the panes does not
    // create it.
    return std::array<pf::View*, 3>{nullptr, list ? list->tableView() : nullptr,
                                    editor && editor->isViewLoaded() ? editor->view() : nullptr};
  };
  window->referenceListKeyFilter = [weak = pf::Weak<LibraryDocument>(this)](const pf::Event& e) {
    pf::Ref<LibraryDocument> doc = weak.lock();
    LibraryRecordList* list = doc ? doc->libraryRecordList() : nullptr;
    return list && list->filterWindowEvent(e);
  };
  auto controller = pf::make<OZLibraryWindowController>(window);
  addWindowController(controller);
  controller->synchronizeWindowTitleWithDocumentName();
  // The window is built in code, so the loading step is called directly, once the controller has
  // been added to the document.
  windowControllerDidLoadNib(*controller);
}

OZStatusView* LibraryDocument::statusLine() const {
  // Gives the status line of the first library window controller, or null before
  // makeWindowControllers has run.
  for (const auto& wc : windowControllers())
    if (auto* controller = dynamic_cast<OZLibraryWindowController*>(wc.get()))
      return controller->statusLine();
  return nullptr;
}

void LibraryDocument::windowControllerDidLoadNib(pf::WindowController& wc) {
  pf::Window* window = wc.window();
  if (!window) return;
  // A default size and place, which a frame saved in the library replaces further down.
  window->setFrame(window->frameRectForContentRect(pf::Rect(0, 0, 1400, 800)));
  window->center();
  auto content = pf::make<pf::View>(pf::Rect(0, 0, 1400, 800));
  window->setContentView(content);

  Ovalith::CBasePtr<HVServices::IDatabase> database = getDatabase();
  if (database) {
    // The window's title bar names the library; the content starts with the toolbar.
    m_libraryTitle = pf::String(u"Refloom 20 - ") + displayName();
    window->setToolbar(LibraryPaneViews::makeLibraryToolbar());

    // The group controller first: the library controller's first questions reach it.
    if (const GroupControllerFactory& factory = groupControllerFactory()) {
      // The factory's result is owned by one member and reached through the other, which the
      // destructor clears as well.
      m_ownedGroupController = factory(*this);
      m_groupController = m_ownedGroupController.get();
    }
    // The library controller and its sub-controllers get the library now, and from here
    // on hear the window's notifications.
    m_pController->Initialize(database);
    // Set already here, so that what the tabs and the first group set off below finds the window
    // marked as loaded.
    m_windowLoaded = true;

    // The tabs start at 300 and are 1100 wide, which fills the 1400 of the content and leaves the
    // left 300 free.
    m_tabs = pf::make<LibraryTabsController>(pf::Rect(300, 0, 1100, 800));
    content->addSubview(pf::Ref<pf::View>(m_tabs->view()));
    (void)m_tabs->loadRecordListWithDocument_andController(this, &wc);
    // Needs the record list that the tabs controller has just loaded; without one it does nothing.
    showFirstGroup();

    if (Refloom::IDatabaseExtension* extension = GetDatabaseExtension()) {
      Ovalith::CBasePtr<HVServices::IString> frame;
      if (extension->GetDatabaseProperty(database.get(), Controller::DatabaseProperty::kWindowFrame,
                                         frame.Out()) == 0 &&
          frame)
        if (auto saved = frameFromSavedText(frame->c_str())) window->setFrame(*saved);
      // Comes after the tabs controller exists and the first group is shown, so the saved tabs are
      // applied to a working window.
      restoreTabs(*extension, database.get(), wc);
    }
  }
  // Covers the case of no library, where the block above was skipped.
  m_windowLoaded = true;
  // Posted before the timer below is set, so observers of this notification hear of the window
  // before the controllers get the library-opened message.
  pf::NotificationCenter::defaultCenter().post(kWindowDidOpenNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
  // The controllers hear of the opened library once the window stands.
  m_openNotice = pf::Timer::scheduled(kOpenNoticeDelay, false,
                                      [weak = pf::Weak<LibraryDocument>(this)](pf::Timer&) {
                                        if (pf::Ref<LibraryDocument> doc = weak.lock())
                                          doc->OnSendNotifyOpenLibrary();
                                      });
}

std::int64_t LibraryDocument::shownRecordCount() const {
  LibraryRecordList* list = libraryRecordList();
  // A window without a list yet reports 0, the same as an empty list.
  return list ? list->numberOfRows() : 0;
}

LibraryRecordList* LibraryDocument::libraryRecordList() const {
  return m_tabs ? m_tabs->libraryRecordList() : nullptr;
}

void LibraryDocument::showFirstGroup() {
  LibraryRecordList* list = libraryRecordList();
  if (!list) return;
  // The group controller shows the first group of the standard group set; without one
  // the whole library stands in for it.
  if (Controller::CGeneralController* groups = getGroupController()) {
    // The message carries a pointer to this local, which stays valid because AcceptMessage is
    // called directly within the same block.
    GroupPosition first{kFirstGroupPart, kFirstGroupSubPart};
    HVServices::ParameterVector v = Controller::ClickPartMsg{&first}.Pack();
    // Any answer but 0 means the group controller took the click, and the list is left to it. On 0
    // the code goes on to show all records.
    if (groups->AcceptMessage(Controller::ClickPartMsg::kCode, &v) != 0) return;
  }
  // The list is about to show all records, so the id kept for the tab is cleared first.
  list->tabInfo().strID.clear();
  Ovalith::CBasePtr<HVServices::IRecordList> all = GetRecordList();
  list->displayRecordList_recordSelection_selectedRecordList(
      all.get(), LibraryRecordList::kSelectFirst, nullptr);
}

void LibraryDocument::OnSendNotifyOpenLibrary() {
  // The timer fires once and has done so by now; dropping it leaves the destructor nothing to
  // invalidate.
  m_openNotice = nullptr;
  // Handlers of the message below may let go of the document; this reference keeps it alive until
  // the last call has used it.
  pf::Ref<pf::Object> keep(this);
  (void)sendControllerNotification_pParams_bDefer(Controller::BusMsg::kLibraryOpened, nullptr,
                                                  false);
  CPdfAutoImportTrigger::OnOpenLibrary(this);
}

void LibraryDocument::SendPdfAutoImport() {
  (void)sendControllerNotification_pParams_bDefer(Controller::BusMsg::kPdfAutoImport, nullptr,
                                                  false);
}

std::vector<CPdfAutoImportTrigger::ITargetLibrary*> LibraryDocument::FrontMostLibraries() {
  std::vector<CPdfAutoImportTrigger::ITargetLibrary*> libraries;
  // Follows the document controller's order and skips documents of other kinds. The pointers do
  // not own the libraries, so they should be used at once and not stored.
  if (pf::DocumentController* dc = pf::DocumentController::sharedIfAny())
    for (pf::Document* document : dc->orderedDocuments())
      if (auto* library = dynamic_cast<LibraryDocument*>(document)) libraries.push_back(library);
  return libraries;
}

void LibraryDocument::OnPrefsChange(const pf::Notification& notification) {
  const auto flags = static_cast<std::uint32_t>(notification.object().integerValue(6));
  // The shown tab's list applies what changed now (columns, sort, read marks, fonts).
  if (LibraryRecordList* list = libraryRecordList()) list->OnPrefsChange(notification);
  // An inactive tab applies what changed when it is shown again.
  if (m_tabs)
    m_tabs->forEachInactiveTab([flags](LibraryRecordList& list) {
      // Bits are added to those already waiting: a tab that missed 0x4 and then 0x100 holds 0x104
      // and catches up on both.
      list.tabInfo().prefsChangedFlags |= flags;
      return true;
    });
  // Each bit is tested on its own, so 0x104 sets the group font and informs the import trigger but
  // sends no message. The font comes from the record list, which is why the list is told of the
  // change first.
  if (flags & 0x4) _set_group_grid_font();
  if (flags & 0x100) CPdfAutoImportTrigger::OnPrefsChange();
  if (flags & 0x1000)
    (void)sendControllerNotification_pParams_bDefer(Controller::BusMsg::kPrefsChanged, nullptr,
                                                    false);
}

void LibraryDocument::_set_group_grid_font() {
  LibraryRecordList* list = libraryRecordList();
  // The groups pane takes over the record list's font. If the pane, the list or the font is
  // missing, the pane stays as it is.
  if (GroupsPaneController* pane = groupsViewController(); pane && list && list->libraryFont())
    pane->setFont(pf::Ref<pf::Font>(list->libraryFont()));
}

void LibraryDocument::setBackgroundBox(pf::Box* box) {
  m_backgroundBox = pf::Weak<pf::Box>(box);
  // Colours the new box at once instead of waiting for the next change of appearance.
  appAppearanceChanged();
}

void LibraryDocument::appAppearanceChanged() {
  pf::Box* box = m_backgroundBox.get();
  if (!box) return;
  // Without a colour the box keeps the fill it has.
  if (pf::Ref<pf::Color> colour = OZColorExtensions::ozSidebarBackgroundColor())
    box->setFillColor(colour);
}

void LibraryDocument::saveLibraryLayout() {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  pf::Window* window = windowForSheet();
  // Needs the window, since its frame is what gets saved, so this has to run before the window
  // goes. A read-only library is not written to.
  if (!database || !extension || !window || IsReadOnly()) return;
  (void)extension->SetDatabaseProperty(database.get(), Controller::DatabaseProperty::kWindowFrame,
                                       savedFrameText(window->frame()).c_str());
  // Without tabs the list saved earlier is left in place and not overwritten with an empty one.
  if (m_tabs)
    (void)extension->SetDatabaseProperty(database.get(), Controller::DatabaseProperty::kOpenTabs,
                                         savedTabIds().c_str());
}

// --- the library's change reports

void LibraryDocument::OnRecordChanged(const char* recordId, bool,
                                      const HVServices::RecordChangedHint&) {
  // Brings the views that show this record up to date; a record not on view is skipped in
  // refreshRecords.
  if (recordId) refreshRecords({recordId});
  updateSpotlightRecord(recordId, true);
}

// The reports with empty bodies need nothing from the document itself; only those about records
// lead to an update here.
void LibraryDocument::OnDatabaseClosed(bool) {}
void LibraryDocument::OnRecordCreated(const char* recordId, bool) {
  updateSpotlightRecord(recordId, true);
}
// False marks a record that is gone, where creating or changing one passes true.
void LibraryDocument::OnRecordDeleted(const char* recordId, bool) {
  updateSpotlightRecord(recordId, false);
}
void LibraryDocument::OnGroupChanged(const char*, bool) {}
void LibraryDocument::OnGroupDeleted(const char*, bool) {}
// Moving to the trash is reported just like a deletion, although the record can still come back.
void LibraryDocument::OnRecordPutInTrash(const char* recordId, bool) {
  updateSpotlightRecord(recordId, false);
}
// Undoes the report made when the record went to the trash, by passing true for the same id.
void LibraryDocument::OnRecordSalvagedFromTrash(const char* recordId, bool) {
  updateSpotlightRecord(recordId, true);
}
