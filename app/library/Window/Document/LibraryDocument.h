#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/Controllers/ControllerCommands.h"
#include "app/core/Controllers/ILibraryWindowProtocol.h"
#include "app/core/Controllers/OZProxyProtocol.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationClient.h"
#include "app/core/Window/Services/LibraryDocumentRequests.h"
#include "app/library/CPdfAutoImportTrigger.h"
#include "app/library/Window/Document/LibraryReferenceWindow.h"
#include "app/library/Window/Document/LibraryReferenceWindowRegistry.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/pdfview/Window/PDFDocumentRegistry.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/references/SharedRecords/LibraryRecordDocument.h"
#include "pf/Notification.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/Box.h"
#include "pf/ui/Document.h"

class ActivityPopover;
class CFullTextRecsHelper;
class CLibraryController;
struct CRemoteSearchControllers;
struct DisplayGroupParams;
struct DisplaySharedGroupsParams;
struct GroupDeletedParams;
struct GroupRenamedParams;
class LibraryFindFullText;
class LibraryRecordList;
class SyncStatusViewController;
class LibraryTabsController;
namespace Controller {
class CGeneralController;
struct ProgressMsg;
}  // namespace Controller
class LibraryRecordManager;
class OZStatusView;
namespace Refloom {
class IDatabaseExtension;
class IImageCollection;
class IPdfCollection;
}  // namespace Refloom
namespace pf {
class ToolbarItem;
class Menu;
class MenuItem;
class Notification;
class Timer;
class TextField;
class Window;
struct DraggingInfo;
}  // namespace pf

// The document of one open library and the window end of its controllers' message bus.
// Reading its file opens the library through the engine (expanding a compressed library
// first, offering to rebuild a missing data folder once); making its window gives the
// library controller the library and shows the records of the library's first group;
// closing asks the edits, the controllers and the user first and then lets the library go.
// It owns the engine's list of the library's open databases (the first is the user
// database), the library controller with its sub-controllers, and the shared working
// copies of the records its views have open.
class LibraryDocument : public pf::Document,
                        public Refloom::OZLibraryDocumentProtocol,
                        public LibraryRecordDocument,
                        public Common::CDatabaseNotificationClient,
                        public LibraryDocumentRequests,
                        public Refloom::OZProxyDocumentProtocol,
                        public Refloom::ILibraryWindowProtocol,
                        public CPdfAutoImportTrigger::ITargetLibrary,
                        public Refloom::PDFViewerHost {
 public:
  // The document type's name and the library file's extension and type code.
  static constexpr const char* kTypeName = "LibraryDocumentType";
  static constexpr const char* kExtension = "ozk";
  static constexpr const char* kTypeCode = "OZDB";
  // Posted with the document once a library's close is certain.
  static constexpr const char* kWillCloseLibraryNotification = "WillCloseLibrary";
  // Asked by PDF panes and windows; the user info (a dictionary) receives the answer.
  static constexpr const char* kIsReadOnlyQuery = "OZLibraryIsReadOnly";
  static constexpr const char* kIdleUpdateNotification = "OZIdleUpdateUINotification";
  // The pasteboard type of references copied from a reference list.
  static constexpr const char* kRecordListSerializedDataType = "Refloom.RecordListSerializedData";
  // Posted with the document once its window is set up and shows its records.
  static constexpr const char* kWindowDidOpenNotification = "LibraryWindowDidOpen";
  // The group a new window or tab shows: the first group of the standard group set.
  static constexpr std::int64_t kFirstGroupPart = 5;
  static constexpr std::int64_t kFirstGroupSubPart = 0;
  static constexpr double kOpenNoticeDelay = 0.25;

  // The progress of a running sync (ProgressMsg).
  struct SyncProgress {
    double minValue = 0;
    double maxValue = 0;
    double value = 0;
    bool isIndeterminate = false;
    std::wstring message;
  };

  LibraryDocument();
  ~LibraryDocument() override;

  // --- opening
  bool readFromFile_ofType(const pf::String& path, const std::string& type) override;
  // The missing-data-folder question; true when the user chose to open (and so rebuild).
  bool okToRebuildDataFolder(const pf::String& path);
  // Opening the synchronised library with its data folder rebuilt tells sync so
  // ("SyncLastError"), which then does not take the missing files for deletions.
  void _check_sync_data_folder_rebuild(const char* path);
  // The library file actually opened when it is not the document's own (an expanded
  // compressed library); empty otherwise.
  const pf::String& convertedFile() const { return m_strConvertedFile; }
  bool opensConvertedFile() const { return m_bOpenConvertedFile; }
  // Why the last read failed (the engine's or the alert's message), for the caller's report.
  const std::string& lastError() const { return m_lastError; }

  // --- the window
  void makeWindowControllers() override;
  void windowControllerDidLoadNib(pf::WindowController& wc) override;
  bool isWindowLoaded() const { return m_windowLoaded; }
  // The window's heading: "Refloom 20 - " and the library's name.
  const pf::String& libraryTitle() const { return m_libraryTitle; }
  // The height of what stands above the panes (the heading), measured as the window enters
  // full screen and given back to the panes as it leaves.
  double titleBarHeight() const { return m_titleBarHeight; }
  void setTitleBarHeight(double height) { m_titleBarHeight = height; }
  // The status line along the window's foot; null before the window stands.
  OZStatusView* statusLine() const;
  // The reference list of the active tab; null before the window stands.
  LibraryRecordList* libraryRecordList() const;
  // The active list's sync status pane, made at its first use; the sync controller's
  // answers go there, shown or not, so that the next showing starts from them.
  SyncStatusViewController* syncStatusPane() const;
  // The number of references the window shows; 0 without a reference list.
  std::int64_t shownRecordCount() const;
  CLibraryController* libraryController() const;
  // Tells the controllers the library is open (BusMsg::kLibraryOpened), then lets the PDF
  // auto-import start and ask this library.
  void OnSendNotifyOpenLibrary();
  void SendPdfAutoImport() override;
  // The open libraries, front-most first: whom the PDF auto-import may ask.
  static std::vector<CPdfAutoImportTrigger::ITargetLibrary*> FrontMostLibraries();
  // A change of preferences; its object holds the flags of what changed (6 when absent).
  void OnPrefsChange(const pf::Notification& notification);

  // --- accessors
  HVServices::IDatabaseList* dbList() const { return m_dbList.get(); }
  Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() override;
  // Made at the first call; its ignored words go when the library closes.
  std::int64_t spellCheckerDocumentTag() override;
  Ovalith::CBasePtr<HVServices::IDatabase> getUserDatabase() const;
  Ovalith::CBasePtr<HVServices::IRecordList> GetRecordList() const;
  std::int64_t getRecordCount() const;
  // The number of references in the library; -1 when it is not open.
  std::int64_t recordCount() const { return getRecordCount(); }
  // The engine's read-only test of the user database; false without one.
  bool IsReadOnly() const;
  // The PDF auto-import asks the same.
  bool IsReadOnly() override { return std::as_const(*this).IsReadOnly(); }
  const SyncProgress& syncProgress() const { return m_syncProgress; }
  // The registry of the records that the window's views have open.
  LibraryRecordManager* libraryRecordManager() const { return m_libraryRecordManager.get(); }
  // Brings each of those records that a view has open up to date with the library,
  // keeping what the user has typed.
  void refreshRecords(const std::vector<std::string>& recordIDs);

  // --- menu commands
  // The File menu's close item and the close-tab item the window puts before it.
  static constexpr long kCloseItemTag = 4;
  static constexpr long kCloseTabItemTag = 20;
  // Performs the command of an action: the library controller when it handles the
  // action's menu id, else the group controller. Always true.
  bool onControllerCommand(const pf::Selector& action);
  // The command whose menu id is the sender's represented object (dynamic submenus).
  void onControllerCommandRange(pf::Object* sender);
  bool onControllerKeyDown(const pf::Selector& action);
  bool isMenuHandled(const pf::Selector& action);
  // -1 when no controller handles the item, else 0 disabled or 1 enabled; the handling
  // controller may retitle the item, hide it or give it a submenu.
  std::int64_t validateControllerMenuItem(pf::MenuItem& item);
  bool validateMenuItem(pf::MenuItem& item);
  // A toolbar item is on exactly when the menu item of its command would be.
  bool validateToolbarItem(pf::ToolbarItem& item);

  // --- the Library menu's term lists
  // Rebuilds the item's submenu from this library's term lists; false without a library,
  // its term lists or a submenu.
  bool updateTermListSubmenu(pf::MenuItem& item);
  // The Library menu's "Open Term Lists" item, rebuilt or emptied.
  bool rebuildTermListsSubmenu();
  void clearTermListsSubMenu();
  // The term-list windows open through the term lists' own subsystem (TermListFieldHelper).
  void OnToolsTermslistsSubmenuAction(pf::Object* sender);
  void OnToolsDefineTermlists(pf::Object* sender);
  void OnToolsLinkTermLists(pf::Object* sender);
  // The shown references go to the subject bibliography, once its windows are built.
  void OnToolsSubjectBibliography(pf::Object* sender);
  // The item that carries the submenu does nothing itself; validating it rebuilds the list.
  void OnTermsSubmenuUpdate(pf::Object*) {}
  // The close items of the File menu follow this window being active and its tab count.
  void adjustFileMenu(bool active);
  // A submenu a controller fills (id 1 makes a separator); null when it has none.
  pf::Ref<pf::Menu> buildDynamicMenu_part_subpart(Controller::CGeneralController* controller,
                                                  std::int64_t part, std::int64_t subpart);
  void onAddReferencesAddToGroup(pf::Object* sender);
  void OnPreviousTab(pf::Object*) {}
  void OnNextTab(pf::Object*) {}
  // The action of one row of the command table that the window forwards.
  template <std::size_t Row>
  void forwardControllerCommand(pf::Object*) {
    (void)onControllerCommand(pf::Selector(Controller::ControllerCommands()[Row].selector));
  }

  // --- the library's stores and its shared PDF documents
  Refloom::IImageCollection* getImageCollection() const { return m_pImages.get(); }
  Refloom::IPdfCollection* getPdfCollection() const { return m_pPdfs.get(); }
  // One document per PDF file for every pane and window of this library (see
  // PDFDocumentRegistry); null when the file is no readable PDF.
  pf::Ref<Refloom::OZPDFDocument> getPDFDoc_owner(const std::string& path,
                                                  Refloom::PDFDocumentOwner* owner) {
    return m_PDFDocDict.getPDFDoc_owner(path, owner);
  }
  void closePDFDoc_owner(const std::string& path, Refloom::PDFDocumentOwner* owner) {
    m_PDFDocDict.closePDFDoc_owner(path, owner);
  }
  bool revertPDFDoc(const std::string& path) { return m_PDFDocDict.revertPDFDoc(path); }
  const Refloom::PDFDocumentRegistry& pdfDocuments() const { return m_PDFDocDict; }
  Refloom::PDFDocumentRegistry& pdfDocumentRegistry() override { return m_PDFDocDict; }
  bool isRecordInTrash(const std::string& refID) override { return recordInTrash(refID.c_str()); }
  void UpdatePDFTextCache(const std::string& refID) override;
  // An open reference window of the record saves its changes, without asking.
  void saveBeforeEmailingPDF(const char* refID) override;
  std::optional<std::string> formattedRecordForMail(const std::string& refID) override;
  // The separate PDF windows of this library: added when one opens, removed when it closes.
  void registerPDFViewer_onOpen(pf::Window* window, bool open) override;
  // The window showing the file for the reference, brought to the front, or a new one;
  // null (the user told why) when the file is no readable PDF.
  Refloom::PDFViewerWindow* showPDFViewer_refID(const std::string& path,
                                                const std::string& refID) override;
  // The open window showing that file, if any.
  Refloom::PDFViewerWindow* findMatchingWindow(const std::string& path) const;
  // Closes the PDF windows of the references of the list; without permission to save they
  // drop their unsaved notes (the references go to the trash).
  void closePDFViewersForRecordList_permitSave(HVServices::IRecordList* records, bool permitSave);
  const std::vector<pf::Ref<pf::Window>>& pdfViewerWindows() const { return m_PDFViewerWindows; }
  // Closes every PDF window of the library; each window's own close takes it off the list.
  void closePDFViewers();

  // --- the group controller (the groups pane hands it over once it stands)
  Controller::CGeneralController* getGroupController() const { return m_groupController; }
  // hasFocus answers whether the groups pane has the keyboard focus.
  void setGroupController(Controller::CGeneralController* controller,
                          std::function<bool()> hasFocus = {});
  // Without a function of its own the pane answers: the keyboard is in its outline (or in
  // its in-place editor) in the key window.
  bool groupsPaneHasFocus() const;
  // The groups pane that shows the group controller's rows; the window controller makes it
  // with the pane's view.
  void setGroupsViewController(const pf::Ref<GroupsPaneController>& pane) { m_groupsPane = pane; }
  GroupsPaneController* groupsViewController() const { return m_groupsPane.get(); }
  // The activity feed of a shared library in a popover beside the rectangle of the view
  // (a row of the groups pane); the popover shown last.
  void showActivityFeed_ofView(pf::Rect rect, pf::View& view);
  ActivityPopover* activityPopover() const { return m_activityPopover.get(); }
  // The Activity Feed command: the popover beside the sync status row.
  void OnActivityFeed(pf::Object* sender);
  // The sync status view holds the server's status it asked for last.
  bool bHasCachedServerStatus() const { return m_bHasCachedServerStatus; }
  void setBHasCachedServerStatus(bool cached) { m_bHasCachedServerStatus = cached; }
  // The groups pane takes the list's font (after a change of the font preferences).
  void _set_group_grid_font();
  // The box behind the groups side bar, in the side bar's colour of the appearance.
  void setBackgroundBox(pf::Box* box);
  void appAppearanceChanged();

  // The window's group controller is made by whoever provides the groups pane.
  using GroupControllerFactory =
      std::function<std::unique_ptr<Controller::CGeneralController>(LibraryDocument&)>;
  static GroupControllerFactory& groupControllerFactory();
  // The ids of groups as the group controller keeps them: whether one names a group, and
  // its form for storing in the library (global) or for the window (local).
  bool validate_id(const std::string& id);
  std::string get_global_id(const std::string& id);
  std::string get_local_id(const std::string& id);

  // --- groups shown in the window (the groups pane passes the group controller's reports)
  // The active tab shows the group: its records, the selection within them, its title.
  void OnDisplayGroup(const DisplayGroupParams& params);
  void OnDisplaySyncPanel(const DisplayGroupParams& params);
  void OnDisplaySharedGroups(const DisplaySharedGroupsParams& params);
  // Every tab showing the group takes the new name.
  void onGroupRenamed(const GroupRenamedParams& params);
  // Inactive tabs showing the deleted group switch to the replacement and reload later.
  void onGroupDeleted(const GroupDeletedParams& params);
  // [0]: a function given each inactive tab's group id and title, answering whether the
  // tab reloads when it is shown again.
  void onGroupRefreshInactiveTabs(const HVServices::ParameterVector* params);
  // The group set of that part code is built again; the group controller's answer.
  std::int64_t refreshGroupSet(std::int64_t part);
  // The first group of the part whose label is the name, in the pane's order.
  bool getSubpartForGroup_inPart_subpart(const std::wstring& name, std::int64_t part,
                                         std::int64_t& subPart);
  // That group's row in the groups pane; -1 when there is none.
  std::int64_t getGroupRow_inPart(const std::wstring& name, std::int64_t part);
  // Asks the group controller to refresh that group; 0 when there is none.
  std::int64_t refreshGroup_inPart(const std::wstring& name, std::int64_t part);
  // The favourite connections changed: the online-search group set follows.
  void doConnectionFavoritesChanged(const pf::Notification& notification);

  // --- printing (LibraryDocumentPrinting.cpp)
  // Prints the selected references, or every shown one when none is selected, formatted
  // in the output style, with "(<name> Library)" and the page number atop every page.
  void print(pf::Object* sender);

  // --- copies and packages of the library (LibraryDocumentCopies.cpp)
  // Writes a copy of the library and its data folder where the user chooses, without its
  // sync state; a failure is reported.
  void OnFileSaveCopy(pf::Object* sender);
  // The proposed name of a copy: "Research.ozk" gives "Research Copy", "A.B.ozk"
  // "A Copy", "Notes" "Notes Copy".
  static std::string proposedCopyName(const std::string& libraryFileName);
  // Moves the library file and its data folder into a package folder beside them
  // ("Name.ozkp"), the library closed meanwhile, and opens it from there. When a move
  // fails, what moved goes back, the user is told and the library opens where it was.
  void OnFileSendPackage(pf::Object* sender);

  // --- e-mail (LibraryDocumentMail.cpp)
  // Writes a compressed library of the references the user chooses (all, the selected
  // ones, or a group's) and, when asked, hands it to the mail program.
  void OnFileSendMail(pf::Object* sender);
  // A new message in the desktop's mail program with the file attached.
  void LaunchOnFileSendMail(const std::filesystem::path& file);
  // A new message carrying one reference: formatted in the output style as the body, its
  // attached files and figure as attachments (those still on disk), the first author and
  // the year as the subject.
  void emailReference(const char* recordID);

  // --- Find Full Text (carried out by LibraryFindFullText)
  // The menu's commands: the selected references searched, the library's searches
  // cancelled, the sign-in.
  void OnFindFullText(pf::Object* sender);
  void OnCancelFindFullText(pf::Object* sender);
  void OnFindFullTextAuthenticate(pf::Object* sender);
  // Starts Find Full Text for the references of a writable library once the user is signed
  // in: 23000 when a session runs and failIfSessionExists is set, else 0.
  HVResult startFindFullText_bFailIfSessionExists(IRecordList* records, bool failIfSessionExists);
  void CancelFindFullText(bool flag);
  // A URL found for a reference: into the reference window open on it, else stored into the
  // reference's URLs (not again when skip is set and it is there); true when it changed.
  bool AttachUrl_url_skipIfAlreadyAttached(const char* recordID, const std::wstring& url,
                                           bool skipIfAlreadyAttached);
  // A file found for a reference: into the reference window open on it, else stored in the
  // data folder and linked, its name in the download field and its source in the URLs.
  bool AttachFullTextFile_linkName_url_linkData_linkDataLength(const char* recordID,
                                                               const std::wstring& fileName,
                                                               const std::wstring& url,
                                                               const char* data,
                                                               std::int64_t length);
  // The library's record sink: its searches' batch.
  CFullTextRecsHelper* fullTextRecs();

  // --- metadata for the desktop's indexer (LibraryDocumentMetadata.cpp)
  // Fills the dictionary from the first record of the list (nothing for none): "RefType",
  // "Authors", "Contributors", "RefID", "Year", "City", "Keywords", "Language",
  // "Publisher", "Title", "DisplayName", "Abstract" and "Contents". An engine failure is
  // queued for the user and thrown, the keys set so far kept.
  void GetMetaData_forRecords(pf::Value::Dictionary& dictionary, HVServices::IRecordList* records);
  // Writes the file of every record into the library's "SpotLight" folder and marks the
  // library as having them all (".full_info_spotlight"); a failure clears the marker.
  void addSpotlightIndex(HVServices::IDatabase* database);
  // A record's file written again (present) or removed, in a library that keeps them.
  void updateSpotlightRecord(const char* recordId, bool present);

  // --- window state
  // The compressed backup a sync makes first (WindowMsg::kCompressLibraryForSync); true when it was
  // written.
  bool OnLibrarySyncCompressLibrary();

  // --- tabs
  LibraryTabsController* tabsController() const { return m_tabs.get(); }
  // The active tab shows the first group of the standard group set (the group controller
  // clicks it); without a group controller, the whole library.
  void showFirstGroup();
  void closeTab(pf::Object* sender);
  // A new tab like the shown one, with the reference the user right-clicked selected in it.
  void duplicateTab(pf::Object* sender);
  // The open tabs' group ids in their stored form, one per line.
  std::string savedTabIds();

  // --- reference windows of the library's records, in the order they opened
  using ReferenceWindowFactory = std::function<pf::Ref<LibraryReferenceWindow>(
      LibraryDocument&, HVServices::IDatabase*, HVServices::IRecordList*)>;
  // Makes the window of a new reference in place of the reference editor's own, when set.
  static ReferenceWindowFactory& referenceWindowFactory();
  void OnReferencesNewReference(pf::Object* sender);
  void addReferenceWindow(const pf::Ref<LibraryReferenceWindow>& window);
  void removeReferenceWindow(LibraryReferenceWindow* window);
  // The first window open on the record; null when none is.
  LibraryReferenceWindow* getOpenRefWinCon(const std::string& recordID) const;
  // The open editor of the record: its reference window's field table, else a library
  // window's reference panel showing it; null when none is open.
  pf::Object* getOpenEditor(const std::string& recordID) const;
  // A drag that reached the library window itself: the active list's answers.
  bool isValidDropTarget(const pf::DraggingInfo& info);
  bool handleProxyDrop(const pf::DraggingInfo& info);
  // Every window open on the record, first opened first.
  std::vector<pf::Ref<LibraryReferenceWindow>> openRefWinCons(const std::string& recordID) const;
  // The controllers learn of new references (RecordsAddedMsg).
  void notifyRecordsAdded(HVServices::IRecordList* records);
  // Windows and views of the changed records reload them, keeping the user's edits.
  void refreshReferenceWindows(HVServices::IRecordList* records);
  // Before a change of the records: every editor of them saves; 0 when one was cancelled.
  // The records go to the trash: their windows drop their edits and close while each
  // close succeeds; 1 when none was refused.
  std::int64_t closeReferenceWindows(HVServices::IRecordList* records);

  // --- the controller bus
  // The window messages the document answers itself, one row per code; every other code
  // but the groups pane's goes to the active list's reference view.
  struct WindowMessageHandler {
    std::int64_t code;
    std::int64_t (*handle)(LibraryDocument& self, HVServices::ParameterVector* params);
  };
  static std::span<const WindowMessageHandler> windowMessageHandlers();
  std::int64_t handleControllerMessage(const pf::Value& message);
  // The group controller's notices for the window (show a group, renamed, deleted, tabs,
  // the counts its status lines use); nothing for the groups pane's own codes.
  std::optional<std::int64_t> handleGroupWindowMessage(std::int64_t code,
                                                       HVServices::ParameterVector* params);
  std::int64_t sendControllerNotification_pParams_bDefer(std::int64_t code,
                                                         HVServices::ParameterVector* params,
                                                         bool defer) override;

  // --- closing
  // Whether the library may close: open edits saved or dropped, and no controller
  // refusing. Nothing is told of the close yet (libraryDocumentWillClose does that).
  bool canCloseLibraryDocument() override;
  // The close is certain: the layout is kept in the library, the controllers hear
  // BusMsg::kLibraryClosing and "WillCloseLibrary" goes out.
  void libraryDocumentWillClose() override;
  bool canCloseModifedReferences();
  // Closes every PDF window of the library; always true.
  bool canClosePDFViewers();
  void saveLibraryLayout();
  void close() override;

  // The online searches of the document, shared by its tabs' search panels; made when
  // first asked.
  CRemoteSearchControllers& remoteSearchControllers();
  // Ends the online searches of the document's tabs and forgets them: their group
  // controller and temporary library go with the library.
  void endOnlineSearches();

  // --- showing and selecting records
  Ovalith::CBasePtr<HVServices::IRecordList> currentRecordList() const;
  Ovalith::CBasePtr<HVServices::IRecordList> GetSelectedRecordList() override;
  void setRecordList(HVServices::IRecordList* list);
  void displayRecordList_selectedRecordList(HVServices::IRecordList* records,
                                            HVServices::IRecordList* selection) override;
  void displayRecordList_recordSelection_selectedRecordList(HVServices::IRecordList* records,
                                                            std::int32_t mode,
                                                            HVServices::IRecordList* selection);
  void sortAndDisplayRecordList_recordSelection_selectedRecordList(
      HVServices::IRecordList* records, std::int32_t mode, HVServices::IRecordList* selection);
  void selectRecords(HVServices::IRecordList* selection);
  void scrollToFirstSelectedRecord();
  void UpdateQuickEdit(bool force);
  void reloadData();
  bool canPasteClipboard() const;
  bool pasteClipboard();
  // Answers "OZLibraryIsReadOnly" for a pane of this library (the notification's object
  // is this document or a view of it).
  void handleReadOnlyQuery(const pf::Notification& notification);

  // --- records by id
  void readRecord_record(const char* recordID, OZRecord* record) override;
  std::string writeRecord_record_updateTerms_permitPdfIndexProgressDlg(
      const char* recordID, OZRecord* record, bool updateTerms,
      bool permitPdfIndexProgressDlg) override;
  void indexPDFAttachments_permitPdfIndexProgressDlg(const char* recordID,
                                                     bool permitPdfIndexProgressDlg);
  Ovalith::CBasePtr<HVServices::IRecordList> recordListFromRecordID(const char* recordID);
  bool recordInTrash(const char* recordID);
  std::int32_t rowFromID_outRecList(const char* recordID,
                                    Ovalith::CBasePtr<HVServices::IRecordList>& outList);
  Ovalith::CBasePtr<HVServices::IRecordList> SearchDatabase(const pf::String& query);
  std::int64_t DoImport(Controller::ImportSpec* spec) override;
  void editReferences(HVServices::IRecordList* records) override;
  void editPenwiseReferences(HVServices::IRecordList* records) override;

  // --- the engine's window requests
  std::vector<pf::Object*> getOZViews() override;
  HVResult display_selecting(IRecordList* records, IRecordList* selection) override;
  HVResult getRecords_ofType(IRecordList** records,
                             HVServices::IUIDatabase::RecordType type) override;
  HVResult getDatabase(HVServices::IDatabase** database) override;
  HVResult display_asGroup_ofType(IRecordList* records, const pf::String& name,
                                  std::int64_t type) override;
  HVResult refresh_with(std::int32_t kind, IRecordList* records) override;
  HVResult postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(std::int64_t group,
                                                                   const pf::String& groupName,
                                                                   bool rename,
                                                                   IRecordList* records, bool sort,
                                                                   const char* groupSetId) override;
  HVResult postSmartGroup_szSearchSpecXML_bRename_pRecords_szGroupSetID(
      const pf::String& name, const char* searchSpecXml, bool rename, IRecordList* records,
      const char* groupSetId) override;
  HVResult postAutoGroup_pRecords_icon_iconLarge(const pf::String& name, IRecordList* records,
                                                 std::int64_t icon,
                                                 std::int64_t iconLarge) override;
  HVResult closeDatabase() override;
  HVResult deleteAutoGroup(const char* name) override;
  // A post or delete of a group handed to the group controller; its refusal is 23008.
  HVResult postToGroups(std::int64_t code, HVServices::ParameterVector& v);
  std::int64_t getGroupPanelSortOrder() override;
  HVResult postAutoGroupWithIconRule_pRecords_szExt(const char* name, IRecordList* records,
                                                    const char* extension) override;
  HVResult startFindFullText(IRecordList* records) override;
  HVResult
  startFindFullTextSession_openURLResolver_authenticationURL_ozWebServer_searchServices_searchServicesMask_callback_testMode(
      IRecordList* records, const char* openURLResolver, const char* authenticationURL,
      const char* ozWebServer, std::uint64_t searchServices, std::uint64_t searchServicesMask,
      HVServices::IFindFullTextCallback* callback, std::uint64_t testMode) override;

  // --- the library's change reports
  void OnDatabaseClosed(bool flag) override;
  void OnRecordCreated(const char* recordId, bool flag) override;
  void OnRecordChanged(const char* recordId, bool flag,
                       const HVServices::RecordChangedHint& hint) override;
  void OnRecordDeleted(const char* recordId, bool flag) override;
  void OnGroupChanged(const char* groupId, bool flag) override;
  void OnGroupDeleted(const char* groupId, bool flag) override;
  void OnRecordPutInTrash(const char* recordId, bool flag) override;
  void OnRecordSalvagedFromTrash(const char* recordId, bool flag) override;

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  class ControllerBridge;

  bool openLibrary(const pf::String& fileToOpen);
  // The desktop search's step of opening (LibraryDocumentSpotlight.cpp).
  void spotlightStep(HVServices::IDatabase* database);
  std::filesystem::path spotlightDataFolder(HVServices::IDatabase* database) const;
  std::filesystem::path spotlightRecordFile(HVServices::IDatabase* database,
                                            std::int64_t recordNumber) const;
  bool writeSpotlightRecordFile(HVServices::IDatabase* database, const char* recordId);
  HVServices::HVResult openDatabase(const std::string& path, std::int32_t rebuild,
                                    Ovalith::CBasePtr<HVServices::IDatabase>& database);
  void showOpenFailure(HVServices::HVResult code);
  void associateImages();  // throws the engine code
  void releaseLibrary();
  void restoreTabs(Refloom::IDatabaseExtension& extension, HVServices::IDatabase* database,
                   pf::WindowController& wc);
  std::int64_t postNotification(std::int64_t code, HVServices::ParameterVector* params);
  static std::span<const WindowMessageHandler> listMessageHandlers();
  static std::span<const WindowMessageHandler> dialogMessageHandlers();
  std::int64_t updateSyncProgress(const Controller::ProgressMsg& request);
  // Where a drag of references came from (DragSourceInfoMsg); 1 when its group was found.
  std::int64_t fillDragSource(HVServices::ParameterVector* params);
  // The one selected reference's id, handed to the asker (SelectedRecordIdMsg).
  std::int64_t answerSelectedRecordId(HVServices::ParameterVector* params);
  std::int64_t saveBeforeChange(HVServices::IRecordList* records);

  Ovalith::CBasePtr<HVServices::IDatabaseList> m_dbList;
  Ovalith::CBasePtr<Refloom::IImageCollection> m_pImages;
  Ovalith::CBasePtr<Refloom::IPdfCollection> m_pPdfs;
  pf::String m_strConvertedFile;
  bool m_bOpenConvertedFile = false;
  std::unique_ptr<CLibraryController> m_pController;
  pf::Ref<pf::Timer> m_openNotice;
  pf::String m_libraryTitle;
  double m_titleBarHeight = 0;
  bool m_windowLoaded = false;
  bool m_bClosing = false;
  std::int64_t m_spellCheckerDocumentTag = 0;
  SyncProgress m_syncProgress;
  std::string m_lastError;
  pf::Ref<LibraryRecordManager> m_libraryRecordManager;
  std::unique_ptr<Controller::CGeneralController> m_ownedGroupController;
  pf::Ref<GroupsPaneController> m_groupsPane;
  pf::Ref<ActivityPopover> m_activityPopover;
  bool m_bHasCachedServerStatus = false;
  pf::Weak<pf::Box> m_backgroundBox;
  Controller::CGeneralController* m_groupController = nullptr;
  std::function<bool()> m_groupsHasFocus;
  pf::Ref<LibraryTabsController> m_tabs;
  LibraryReferenceWindowRegistry m_referenceWindows;
  std::unique_ptr<LibraryFindFullText> m_findFullText;
  std::shared_ptr<CRemoteSearchControllers> m_RemoteControllers;
  Refloom::PDFDocumentRegistry m_PDFDocDict;
  std::vector<pf::Ref<pf::Window>> m_PDFViewerWindows;
  // The windows' controllers, in the same order.
  std::vector<pf::Weak<pf::Object>> m_listOfPDFWindowControllers;
};
