/*
 * Connects the engine and the dialog controllers to one library tab. Controller messages enter
 * through handleControllerMessage, which unpacks the parameter vector and either opens a library
 * or looks the dialog id up in a static handler table. Engine requests arrive as virtual calls and
 * go to the document held in m_document; the same weak pointer gives the dialogs their parent.
 * Both m_document and m_list start empty and must be set after construction, and either may empty
 * again at any moment, so each use locks or tests the pointer or accepts null. The answer 0 stands
 * for nothing done as well as for an engine call that succeeded.
 */
#include "app/library/Window/Document/OZLibraryView.h"

#include <string>
#include <utility>

#include "HVServices/IString.h"
#include "HVServices/IWideStringImp.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/ILibraryWindowCallbackImp.h"
#include "app/core/Controllers/OZProxyRegistry.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/LibrarySummaryController.h"
#include "app/core/Window/RecordSummaryController.h"
#include "app/library/Window/Dialogs/BasicAuthorizationController.h"
#include "app/library/Window/Dialogs/FindDuplicatesDialogController.h"
#include "app/library/Window/Dialogs/OZChangeMoveFieldsController.h"
#include "app/library/Window/Dialogs/OZChangeTextController.h"
#include "app/library/Window/Dialogs/OZImportExportController.h"
#include "app/library/Window/Dialogs/RecordUpdateDialogController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/OZDocumentController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/Sync/ResolveSyncConflictsDlg.h"
#include "app/library/Window/Sync/ShareLibraryController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/OpenPanel.h"

using namespace Controller;

// The proxy receives this view while it is still being constructed and is registered at once,
// before the document or the list is known. A request forwarded in that interval finds m_document
// empty and answers 0.
OZLibraryView::OZLibraryView() : m_proxy(pf::make<Refloom::OZProxy>(this)) {
  Refloom::OZProxyRegistry::registerProxy(*m_proxy);
}

// Unregistering comes first, while m_proxy is still alive; the members are destroyed only after
// this body has run.
OZLibraryView::~OZLibraryView() {
  invalidateProxy();
}

// The destructor calls this too, so a view that was invalidated when its window went away
// unregisters the same proxy a second time. The proxy object itself stays until the view dies,
// which keeps ozProxy() and getCallback usable in between.
void OZLibraryView::invalidateProxy() {
  Refloom::OZProxyRegistry::unregisterProxy(*m_proxy);
}

std::int64_t OZLibraryView::handleControllerMessage(const pf::Value& message) {
  // The dialogs below run modally, and the tab may be closed while one is up. This reference keeps
  // the view alive until the handler has returned, since the handlers go on using self afterwards.
  pf::Ref<pf::Object> keep(this);
  // Parameters may be null; both codes that need them then answer 0 without calling their handler.
  HVServices::ParameterVector* params = ControllerMessage::Parameters(message);
  try {
    switch (ControllerMessage::Code(message)) {
      case RequestAnotherLibraryMsg::kCode:
        return params ? requestAnotherLibrary(*params) : 0;
      case ShowDialogMsg::kCode:
        return params ? showDialog(*params) : 0;
      default:
        return 0;
    }
  } catch (...) {
    // A vector too short for the dialog's parameters among them: nothing is shown.
    Common::LogCaught();
    // Failures stop here, so the controller that sent the message sees the same 0 as for a dialog
    // that was cancelled or is unknown.
    return 0;
  }
}

// Chooses the library in a fixed order: createNew wins over a path, a non-empty path wins over
// asking, and only then does the open panel appear. With createNew set and a path given as well,
// the path is ignored. The result goes back in two parts, the database written into params and 1
// as the return value.
std::int64_t OZLibraryView::requestAnotherLibrary(HVServices::ParameterVector& params) {
  auto request = RequestAnotherLibraryMsg::Unpack(&params);
  // The cast yields null when the shared controller is of another class, and the request is then
  // refused before anything is opened.
  auto* controller = dynamic_cast<OZDocumentController*>(&pf::DocumentController::shared());
  if (!request || !controller) return 0;
  pf::Ref<pf::Document> opened;
  if (request->createNew) {
    opened = controller->newDocumentWithName_path(std::nullopt, std::nullopt);
  } else if (request->path && !request->path->empty()) {
    // A path that cannot be converted becomes an empty string, so it is the document controller
    // that decides how the open fails.
    opened = controller->openDocumentWithContentsOfFile_display(
        pf::String::fromWide(*request->path).value_or(pf::String()), true);
  } else {
    auto panel = pf::make<pf::OpenPanel>();
    panel->setAllowedFileTypes({"ozk"});
    // Cancelling, an empty selection or a URL without a file path all leave opened null, which
    // ends in the 0 below.
    if (panel->runModal() == pf::PanelOK && !panel->URLs().empty())
      if (auto chosen = panel->URLs().front().filePath())
        opened = controller->openDocumentWithContentsOfFile_display(
            pf::String::fromUtf8(*chosen).value_or(pf::String()), true);
  }
  // Casting a null pointer gives null, so this one test covers both a failed open and a document
  // that is not a library.
  auto* library = dynamic_cast<LibraryDocument*>(opened.get());
  if (!library) return 0;
  // The answer is written into the asker's own vector, which is why params is passed by non-const
  // reference all the way down from the message.
  RequestAnotherLibraryMsg::Answer(params, library->getUserDatabase());
  return 1;
}

// Each row pairs a dialog id with a function that unpacks its own parameters. The lambdas capture
// nothing, as they must to convert to plain function pointers, and so they receive the view as
// self. To add a dialog, add a row; if an id appeared twice, the earlier row would be the one
// used.
std::span<const OZLibraryView::DialogHandler> OZLibraryView::dialogHandlers() {
  using P = HVServices::ParameterVector&;
  // Static storage keeps the returned span valid after the call; an automatic array would leave it
  // dangling.
  static const DialogHandler kHandlers[] = {
      {DialogId::kImport,
       [](OZLibraryView& self, P) -> std::int64_t {
         // A list that has gone is skipped and the import dialog still runs. The locked document
         // in the next statement is a temporary that lives until doModal returns, so the parent
         // cannot vanish under the dialog.
         if (auto list = self.m_list.lock()) list->UpdateQuickEdit(true);
         OZImportExportController::create()->doModal(self.m_document.lock().get());
         return 0;
       }},
      {DialogId::kChangeText,
       [](OZLibraryView& self, P) -> std::int64_t {
         auto dialog = pf::make<OZChangeTextController>();
         // Here the dialog's own result is the answer, and a failed init gives 0 without showing
         // it.
         return dialog->init() ? dialog->doModal(self.m_document.lock().get()) : 0;
       }},
      {DialogId::kChangeAndMoveFields,
       [](OZLibraryView& self, P) -> std::int64_t {
         auto dialog = pf::make<OZChangeMoveFieldsController>();
         // The result is dropped on purpose: this dialog answers 0 whether it was completed,
         // cancelled or never initialised.
         if (dialog->init()) (void)dialog->doModal(self.m_document.lock().get());
         return 0;
       }},
      {DialogId::kLogin,
       [](OZLibraryView&, P params) -> std::int64_t {
         auto request = LoginMsg::Unpack(&params);
         if (!request) return 0;
         auto dialog = pf::make<BasicAuthorizationController>();
         // When the dialog returns false, the caller's user and password slots keep what they
         // held.
         if (!dialog->showBasicAuthorizationDialog_szAddress_szRealm(
                 request->kind, request->address, request->realm))
           return 0;
         // Each slot takes a new engine string; the one it held is released.
         const std::pair<pf::Ref<pf::TextField>, HVServices::IWideString**> slots[] = {
             {dialog->userNameField, request->user}, {dialog->passwordField, request->password}};
         // Handles the user name and then the password in the same way. The new string is created
         // before the old one is released, and the slot is overwritten last, so it does not go on
         // pointing at a released string.
         for (const auto& [field, slot] : slots) {
           const std::wstring text = Common::WideText(field->stringValue());
           HVServices::IWideString* made = HVServices::IWideStringImp::CreateInstance(text.c_str());
           // This reference belongs to the slot, and whoever owns the slot must release it. If no
           // string could be created, the slot becomes null, while its former string is still
           // released.
           if (made) made->AddRef();
           if (*slot) (*slot)->Release();
           *slot = made;
         }
         return 1;
       }},
      // The account dialogs (sign-in, sign-up, update) belong to the application; a
      // library's sync asks for them through its window, which hands the request on whole.
      {DialogId::kSyncActivation, &OZLibraryView::showApplicationDialog},
      {DialogId::kSyncActivationSignup, &OZLibraryView::showApplicationDialog},
      {DialogId::kSyncActivationUpdate, &OZLibraryView::showApplicationDialog},
      {DialogId::kEditReferences,
       [](OZLibraryView& self, P) -> std::int64_t {
         // Without a document there is nothing to edit. The selected list is a temporary whose
         // reference lasts until editReferences returns.
         if (pf::Ref<LibraryDocument> document = self.m_document.lock())
           document->editReferences(document->GetSelectedRecordList().get());
         return 0;
       }},
      {DialogId::kResolveDuplicates,
       [](OZLibraryView& self, P params) -> std::int64_t {
         auto request = ResolveDuplicatesMsg::Unpack(&params);
         if (!request) return 0;
         // The answer is whatever resolve returns; a title that cannot be converted is shown as an
         // empty one.
         return FindDuplicatesDialogController::resolve(
             self.m_document.lock().get(), request->pair,
             pf::String::fromWide(*request->title).value_or(pf::String()), *request->differing);
       }},
      {DialogId::kRecordUpdate,
       [](OZLibraryView& self, P params) -> std::int64_t {
         auto request = RecordUpdateMsg::Unpack(&params);
         if (!request) return 0;
         // current and total are narrowed to long, the type that review takes.
         return RecordUpdateDialogController::review(
             self.m_document.lock().get(), request->pair, *request->differing,
             static_cast<long>(request->current), static_cast<long>(request->total));
       }},
      {DialogId::kResolveSyncConflicts,
       [](OZLibraryView& self, P params) -> std::int64_t {
         // [42, the sync controller, the references in conflict]
         auto request = ShowDialogMsg::Unpack(&params);
         if (!request) return 0;
         // Index 2 follows the two values ShowDialogMsg reads, the dialog id at 0 and the
         // requester at 1. The list is therefore fetched from the vector by hand.
         return ResolveSyncConflictsDlg::resolve(
             self.m_document.lock().get(), request->requester,
             Wire::Pointer<HVServices::IRecordList>(Wire::At(params, 2)));
       }},
      {DialogId::kRecordSummary,
       [](OZLibraryView&, P params) -> std::int64_t {
         // The summary controller that asked; the window reads its figures from it.
         auto request = ShowDialogMsg::Unpack(&params);
         // showDialog has already unpacked this same vector as a ShowDialogMsg before calling the
         // handler, so the second unpacking succeeds for requests that come that way.
         RecordSummaryController::forRequest(request->requester)->runModal();
         return 0;
       }},
      {DialogId::kShareLibrary,
       [](OZLibraryView& self, P params) -> std::int64_t {
         // A group's sharing carries its id and name before the controller.
         auto group = ShareGroupDialogMsg::Unpack(&params);
         // Both forms are tried on the same vector, and the group form takes precedence. A plain
         // library request leaves group empty, so the dialog receives null for both the group id
         // and the name.
         auto library = ShowDialogMsg::Unpack(&params);
         CBaseController* requester = group ? group->requester : library->requester;
         auto dialog = pf::make<ShareLibraryController>();
         dialog->init_groupID_name(requester, group ? group->groupId : nullptr,
                                   group ? group->name : nullptr);
         pf::Ref<LibraryDocument> document = self.m_document.lock();
         // The sheet is attached to the document's window; without a document the parent is null.
         // The modal result is reduced to 1 or 0.
         return dialog->doModal(document ? document->windowForSheet() : nullptr) ? 1 : 0;
       }},
      {DialogId::kLibrarySummary,
       [](OZLibraryView&, P params) -> std::int64_t {
         auto request = ShowDialogMsg::Unpack(&params);
         LibrarySummaryController::forRequest(request->requester)->runModal();
         return 0;
       }},
  };
  return kHandlers;
}

// Sends the request on with the same code and the same vector, not a copy, so anything the
// delegate writes into the vector reaches the original asker. The view argument is there only to
// match the handler signature.
std::int64_t OZLibraryView::showApplicationDialog(OZLibraryView&,
                                                  HVServices::ParameterVector& params) {
  return GCU_Message(ShowDialogMsg::kCode, &params, false, nullptr,
                     pf::Application::shared().delegate());
}

// Reads just the id here and passes the whole vector on, because many dialogs carry more than
// ShowDialogMsg describes. The table is short enough for a linear search.
std::int64_t OZLibraryView::showDialog(HVServices::ParameterVector& params) {
  auto request = ShowDialogMsg::Unpack(&params);
  if (!request) return 0;
  for (const DialogHandler& handler : dialogHandlers())
    if (handler.dialog == request->dialog) return handler.show(*this, params);
  // A dialog that is not built: the asking controller should have refused it.
  return 0;
}

// Tells whether this view shows the library the engine means. The id has to match in every case;
// the path is compared only when one is given. With equal ids, a request for /a/Lib.ozk does not
// match a view whose database lies at /b/Lib.ozk, but the same request without a path does.
bool OZLibraryView::matchID_andPath(const std::string& databaseId,
                                    const std::optional<std::string>& path) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  Ovalith::CBasePtr<HVServices::IDatabase> database =
      document ? document->getUserDatabase() : nullptr;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!database || !extension) return false;
  Ovalith::CBasePtr<HVServices::IString> id;
  // 0 is the success code here. A successful call that delivers no string also counts as no match,
  // and the null test must precede c_str().
  if (extension->GetDatabaseProperty(database.get(), DatabaseProperty::kDatabaseId, id.Out()) !=
          0 ||
      !id || databaseId != id->c_str())
    return false;
  if (!path) return true;
  Ovalith::CBasePtr<HVServices::IString> own;
  // The comparison is exact, byte for byte: a path that differs only in case or in a trailing
  // character is not a match.
  return database->GetPath(own.Out()) == 0 && own && *path == own->c_str();
}

bool OZLibraryView::getCallback(Refloom::IWindowCallback** callback) {
  return m_proxy->getCallback(callback);
}

// The new callback is given the key alone and no pointer to this view, so it does not keep the
// view alive.
Refloom::IWindowCallback* OZLibraryView::createCallback(const std::string& key) {
  return Refloom::ILibraryWindowCallbackImp::CreateInstance(key.c_str());
}

// --- passed on to the document

#define OZ_FORWARD(call)                                   \
  do {                                                     \
    pf::Ref<LibraryDocument> document = m_document.lock(); \
    return document ? document->call : 0;                  \
  } while (false)

HVServices::HVResult OZLibraryView::display_selecting(IRecordList* records,
                                                      IRecordList* selection) {
  // Holds both lists for the length of the call, since displaying one may make the window drop
  // lists it showed before.
  Ovalith::CBasePtr<HVServices::IRecordList> shown(records), selected(selection);
  // OZ_FORWARD locks the weak pointer into a strong reference for the whole call, so the document
  // survives even if its tab closes meanwhile. The macro contains the return statement, so nothing
  // placed after it in a method would run.
  OZ_FORWARD(display_selecting(shown.get(), selected.get()));
}
HVServices::HVResult OZLibraryView::getRecords_ofType(IRecordList** records,
                                                      HVServices::IUIDatabase::RecordType type) {
  // Without a document the answer is 0 and records is not written; a caller should set its pointer
  // to null beforehand to tell the two cases apart.
  OZ_FORWARD(getRecords_ofType(records, type));
}
HVServices::HVResult OZLibraryView::getDatabase(HVServices::IDatabase** database) {
  // As with getRecords_ofType, a missing document leaves the output pointer untouched.
  OZ_FORWARD(getDatabase(database));
}
HVServices::HVResult OZLibraryView::display_asGroup_ofType(IRecordList* records,
                                                           const pf::String& name,
                                                           std::int64_t type) {
  OZ_FORWARD(display_asGroup_ofType(records, name, type));
}
HVServices::HVResult OZLibraryView::refresh_with(std::int32_t kind, IRecordList* records) {
  OZ_FORWARD(refresh_with(kind, records));
}
HVServices::HVResult OZLibraryView::postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(
    std::int64_t group, const pf::String& groupName, bool rename, IRecordList* records, bool sort,
    const char* groupSetId) {
  OZ_FORWARD(postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(group, groupName, rename,
                                                                     records, sort, groupSetId));
}
HVServices::HVResult OZLibraryView::postSmartGroup_szSearchSpecXML_bRename_pRecords_szGroupSetID(
    const pf::String& name, const char* searchSpecXml, bool rename, IRecordList* records,
    const char* groupSetId) {
  OZ_FORWARD(postSmartGroup_szSearchSpecXML_bRename_pRecords_szGroupSetID(
      name, searchSpecXml, rename, records, groupSetId));
}
HVServices::HVResult OZLibraryView::postAutoGroup_pRecords_icon_iconLarge(const pf::String& name,
                                                                          IRecordList* records,
                                                                          std::int64_t icon,
                                                                          std::int64_t iconLarge) {
  OZ_FORWARD(postAutoGroup_pRecords_icon_iconLarge(name, records, icon, iconLarge));
}
HVServices::HVResult OZLibraryView::closeDatabase() {
  // The strong reference matters most here: closing may drop the other references to the document,
  // and it must last until its own method returns.
  OZ_FORWARD(closeDatabase());
}
HVServices::HVResult OZLibraryView::deleteAutoGroup(const char* name) {
  OZ_FORWARD(deleteAutoGroup(name));
}
// Without a document this gives 0, which a caller cannot tell from a sort order of 0.
std::int64_t OZLibraryView::getGroupPanelSortOrder() {
  OZ_FORWARD(getGroupPanelSortOrder());
}
HVServices::HVResult OZLibraryView::postAutoGroupWithIconRule_pRecords_szExt(
    const char* name, IRecordList* records, const char* extension) {
  OZ_FORWARD(postAutoGroupWithIconRule_pRecords_szExt(name, records, extension));
}
HVServices::HVResult OZLibraryView::startFindFullText(IRecordList* records) {
  OZ_FORWARD(startFindFullText(records));
}
HVServices::HVResult OZLibraryView::
    startFindFullTextSession_openURLResolver_authenticationURL_ozWebServer_searchServices_searchServicesMask_callback_testMode(
        IRecordList* records, const char* openURLResolver, const char* authenticationURL,
        const char* ozWebServer, std::uint64_t searchServices, std::uint64_t searchServicesMask,
        HVServices::IFindFullTextCallback* callback, std::uint64_t testMode) {
  OZ_FORWARD(
      startFindFullTextSession_openURLResolver_authenticationURL_ozWebServer_searchServices_searchServicesMask_callback_testMode(
          records, openURLResolver, authenticationURL, ozWebServer, searchServices,
          searchServicesMask, callback, testMode));
}
std::int64_t OZLibraryView::sendControllerNotification_pParams_bDefer(
    std::int64_t code, HVServices::ParameterVector* params, bool defer) {
  OZ_FORWARD(sendControllerNotification_pParams_bDefer(code, params, defer));
}

#undef OZ_FORWARD

// The selector is not examined: whatever is looked up here is offered to the list, and null is
// returned once the list has gone.
pf::Object* OZLibraryView::forwardingTarget(const pf::Selector&) const {
  return m_list.get();
}

// The table is built on first use and shared by all instances. It extends the entries of pf::View,
// and it is this entry that lets a controller message reach the view by selector.
const pf::MethodTable& OZLibraryView::methods() const {
  static const auto table = pf::MethodTable::of<OZLibraryView>(pf::View::classMethods())
                                .method(ControllerMessage::kHandleControllerMessage,
                                        &OZLibraryView::handleControllerMessage);
  return table;
}
