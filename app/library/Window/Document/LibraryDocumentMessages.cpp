// The window end of the controller message bus.
#include <vector>

#include "HVServices/IString.h"
#include "HVServices/IStringImp.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/library/Window/Dialogs/OZConfirmDialogController.h"
#include "app/library/Window/Dialogs/OZConfirmRemoteController.h"
#include "app/library/Window/Dialogs/OZRemotePasswordController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryFindFullText.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/Document/RemoteLibraryDocumentFactory.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/library/Window/Sync/SyncStatusViewController.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/FindFullText/CFullTextRecsHelper.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"

using namespace Controller;

// Sends a message one of two ways, depending on its code. Codes below kFirstBroadcastCode go to
// the group controller inside a RelayMsg; the rest are broadcast through the library controller.
// The answer is the receiver's, or 0 when there is nobody to ask, so 0 does not prove that a
// message was delivered. A null vector is allowed.
std::int64_t LibraryDocument::sendControllerNotification_pParams_bDefer(
    std::int64_t code, HVServices::ParameterVector* params, bool defer) {
  // Before the window stands no controller has the library, and none listens.
  if (!m_windowLoaded || !m_pController) return 0;
  if (code < kFirstBroadcastCode) {
    // The group controller routes the window's own requests: the defer flag and the
    // code ride at the vector's end and come off again, so the caller's vector is as
    // it was afterwards.
    CGeneralController* groups = getGroupController();
    if (!groups) return 0;
    // Stands in for a missing vector, because the relay needs one to ride on.
    HVServices::ParameterVector fresh;
    HVServices::ParameterVector& v = params ? *params : fresh;
    // The size is taken before wrapping so that Remove knows where the caller's part ends. A
    // vector of two entries is cut back to two, and answers written into those two stay.
    const std::size_t before = v.size();
    const RelayMsg relay{code, defer};
    relay.Wrap(v);
    const std::int64_t answer = groups->AcceptMessage(RelayMsg::kCode, &v);
    relay.Remove(v, before);
    return answer;
  }
  HVServices::ParameterVector fresh;
  // Broadcasts are never deferred: the answers are read at once.
  return m_pController->Message(code, params ? params : &fresh, false);
}

// The relay and the requests about the active list: what it shows and selects, its Find Full
// Text, its records.
std::span<const LibraryDocument::WindowMessageHandler> LibraryDocument::listMessageHandlers() {
  using Self = LibraryDocument;
  using P = HVServices::ParameterVector*;
  // Each row pairs a code with the function that answers it. The parameters may be null, so a
  // handler that reads them has to test them or the unpacked request first. Several handlers
  // return 0 whether or not they acted.
  static const WindowMessageHandler kHandlers[] = {
      {RelayMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         auto relay = RelayMsg::Unwrap(p);
         // A relayed request enters the sending method again with the inner code and the inner
         // defer flag. It then takes whichever route that code calls for.
         return relay ? self.sendControllerNotification_pParams_bDefer(relay->code, p, relay->defer)
                      : 0;
       }},
      {WindowSelectedListMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         if (!p) return 0;
         WindowSelectedListMsg::Answer(*p, self.GetSelectedRecordList());
         return 1;
       }},
      {DragSourceInfoMsg::kCode, [](Self& self, P p) { return self.fillDragSource(p); }},
      {WindowShowingListMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         Ovalith::CBasePtr<HVServices::IRecordList> shown = self.currentRecordList();
         if (!p) return 0;
         // Noted before the list is handed to Answer, so the return value does not depend on what
         // Answer leaves in the pointer.
         const bool any = static_cast<bool>(shown);
         WindowShowingListMsg::Answer(*p, shown);
         return any ? 1 : 0;
       }},
      {DisplayListMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         auto request = DisplayListMsg::Unpack(p);
         if (!request) return 0;
         // Both branches show the list with the requested selection; they differ only in whether
         // it is sorted first.
         if (request->sort)
           self.sortAndDisplayRecordList_recordSelection_selectedRecordList(request->list, 1,
                                                                            request->selection);
         else
           self.displayRecordList_recordSelection_selectedRecordList(request->list, 1,
                                                                     request->selection);
         return 0;
       }},
      {WindowMsg::kScrollIntoView,
       [](Self& self, P) -> std::int64_t {
         self.scrollToFirstSelectedRecord();
         return 0;
       }},
      {WindowMsg::kSelectedCount,
       [](Self& self, P) -> std::int64_t {
         LibraryRecordList* list = self.libraryRecordList();
         return list ? list->numberOfSelectedRows() : 0;
       }},
      {PauseFindFullTextMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         auto request = PauseFindFullTextMsg::Unpack(p);
         // No running search means no helper, and the request is then ignored.
         CFullTextRecsHelper* sink = self.m_findFullText->existing();
         if (!request || !sink) return 0;
         // Pause and resume share one call, which gets true for kPause and false for kResume.
         // Cancelling goes through the document instead of the helper.
         if (request->operation == PauseFindFullTextMsg::kPause ||
             request->operation == PauseFindFullTextMsg::kResume)
           sink->setPaused(request->operation == PauseFindFullTextMsg::kPause);
         else if (request->operation == PauseFindFullTextMsg::kCancel)
           self.CancelFindFullText(false);
         return 0;
       }},
      {WindowMsg::kIsFindFullTextPaused,
       [](Self& self, P) -> std::int64_t {
         CFullTextRecsHelper* sink = self.m_findFullText->existing();
         return sink && sink->IsPaused() ? 1 : 0;
       }},
      {RefreshRecordsMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         if (auto request = RefreshRecordsMsg::Unpack(p))
           self.refreshReferenceWindows(request->list);
         return 0;
       }},
      {SelectedRecordIdMsg::kCode, [](Self& self, P p) { return self.answerSelectedRecordId(p); }},
  };
  return kHandlers;
}

// Dialogs, the editors of records, sync and the clipboard.
std::span<const LibraryDocument::WindowMessageHandler> LibraryDocument::dialogMessageHandlers() {
  using Self = LibraryDocument;
  using P = HVServices::ParameterVector*;
  // These rows answer the same way as those of listMessageHandlers and are joined to them by
  // windowMessageHandlers. Results often travel back through pointers in the request or through
  // the vector, with the return value saying only whether they were written.
  static const WindowMessageHandler kHandlers[] = {
      {ConfirmDialogMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         auto request = ConfirmDialogMsg::Unpack(p);
         if (!request) return 0;
         auto dialog = pf::make<OZConfirmDialogController>(request->kind, false);
         // When the preference says not to show this dialog the answer is 0 without asking, the
         // same as for a request that cannot be read.
         if (!dialog->getShowDlgPref()) return 0;
         if (request->title)
           dialog->setTitleText(pf::String::fromWide(*request->title).value_or(pf::String()));
         return dialog->doModal(self.windowForSheet());
       }},
      // The online search set's "more...": the connection chosen in the picker becomes a
      // favourite and this window's online group.
      {WindowMsg::kChooseOnlineConnection,
       [](Self& self, P) -> std::int64_t {
         RemoteLibraryDocumentFactory::shared().createNewLibrary(&self);
         return 1;
       }},
      {SaveModifiedRecordsMsg::kCode,
       [](Self& self, P p) {
         auto request = SaveModifiedRecordsMsg::Unpack(p);
         // A request that cannot be unpacked still reaches saveBeforeChange, with a null list.
         // RecordsWillBeTrashedMsg below passes a null list on in the same way.
         return self.saveBeforeChange(request ? request->list : nullptr);
       }},
      {WindowMsg::kSyncStatusComplete,
       [](Self& self, P p) -> std::int64_t {
         // The pane hangs on the active list and may be absent, and the notice is only of use with
         // its parameters, so both are tested.
         if (SyncStatusViewController* pane = self.syncStatusPane(); pane && p)
           pane->onSyncStatusComplete(*p);
         return 0;
       }},
      {WindowMsg::kCompressLibraryForSync,
       [](Self& self, P) -> std::int64_t { return self.OnLibrarySyncCompressLibrary() ? 1 : 0; }},
      {ProgressMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         auto request = ProgressMsg::Unpack(p);
         return request ? self.updateSyncProgress(*request) : 0;
       }},
      {RecordsWillBeTrashedMsg::kCode,
       [](Self& self, P p) {
         auto request = RecordsWillBeTrashedMsg::Unpack(p);
         return self.closeReferenceWindows(request ? request->list : nullptr);
       }},
      {AppendAttachmentMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         LibraryRecordList* list = self.libraryRecordList();
         return list && list->OnLibraryAppendAttachment(p) ? 1 : 0;
       }},
      {FindFullTextMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         if (auto request = FindFullTextMsg::Unpack(p)) (void)self.startFindFullText(request->list);
         return 0;
       }},
      {DisplayNameMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         // The name goes out through the sender's string. The return value stays 0 even when the
         // string was filled.
         if (auto request = DisplayNameMsg::Unpack(p))
           *request->out = Common::WideText(self.displayName());
         return 0;
       }},
      {WindowMsg::kSyncComplete,
       [](Self& self, P) -> std::int64_t {
         if (SyncStatusViewController* pane = self.syncStatusPane()) pane->onSyncComplete();
         return 0;
       }},
      {WindowMsg::kSyncStatusRefresh,
       [](Self& self, P p) -> std::int64_t {
         if (SyncStatusViewController* pane = self.syncStatusPane(); pane && p)
           pane->onSyncStatusRefreshComplete(*p);
         return 0;
       }},
      {WindowMsg::kCanPasteClipboard,
       [](Self& self, P) -> std::int64_t { return self.canPasteClipboard() ? 1 : 0; }},
      {WindowMsg::kPasteClipboard,
       [](Self& self, P) -> std::int64_t { return self.pasteClipboard() ? 1 : 0; }},
      {DisplayedGroupIdMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         auto request = DisplayedGroupIdMsg::Unpack(p);
         LibraryRecordList* list = self.libraryRecordList();
         // The answer is 1 whenever a list exists, even if its group ID is empty.
         // kGetDisplayedGroup answers 0 for an empty ID.
         if (!request || !list) return 0;
         *request->out = list->tabInfo().strID;
         return 1;
       }},
      {RemotePasswordMsg::kCode,
       [](Self&, P p) -> std::int64_t {
         auto request = RemotePasswordMsg::Unpack(p);
         if (!request) return 0;
         auto dialog = pf::make<OZRemotePasswordController>();
         // Any answer but 1 leaves the sender's strings untouched, so they can be read only after
         // this message has returned 1.
         if (dialog->showRemotePasswordDialog_bNeedsPwd_bNeedsGroup(
                 request->needsUser, request->needsPassword, request->needsGroup) != 1)
           return 0;
         // Pairs each text field with the string that receives it. The sender may leave a string
         // null, and that field is then skipped.
         const std::pair<pf::Ref<pf::TextField>, std::wstring*> fields[] = {
             {dialog->userNameField, request->user},
             {dialog->passwordField, request->password},
             {dialog->groupNameField, request->group}};
         for (const auto& [field, text] : fields)
           if (text) *text = Common::WideText(field->stringValue());
         return 1;
       }},
      {ConfirmRemoteMsg::kCode,
       [](Self&, P p) -> std::int64_t {
         auto request = ConfirmRemoteMsg::Unpack(p);
         if (!request) return 0;
         auto dialog = pf::make<OZConfirmRemoteController>();
         // With nothing retrieved yet there is nothing to discard: the choice is not offered.
         if (!dialog->doModal_end_numberFound_disableDiscardCheck(
                 request->first, request->last, request->found, request->groupEmpty))
           return 0;
         // The range the user settled on is written back into the sender's vector, and only after
         // the dialog was accepted. The last value is true for an empty group whatever the check
         // box says, because the choice was not offered; otherwise the box decides.
         ConfirmRemoteMsg::Reply(*p, dialog->fromTextField->integerValue(),
                                 dialog->throughTextField->integerValue(),
                                 request->groupEmpty || dialog->discardCheckBox->state() != 0);
         return 1;
       }},
      {GetTempDatabaseMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         // The online groups' temporary library is the group controller's.
         CGeneralController* groups = self.getGroupController();
         // Unpacking serves only as a test here. The original vector is passed on, so the group
         // controller's answer lands where the sender looks for it.
         return groups && GetTempDatabaseMsg::Unpack(p)
                    ? groups->AcceptMessage(GetTempDatabaseMsg::kCode, p)
                    : 0;
       }},
      {AppendOnlineRecordsMsg::kCode,
       [](Self& self, P p) -> std::int64_t {
         auto request = AppendOnlineRecordsMsg::Unpack(p);
         LibraryRecordList* list = self.libraryRecordList();
         Ovalith::CBasePtr<HVServices::IRecordList> shown;
         // The list gets its own copy: it must not change with the group.
         if (!request || !list || request->records->Copy(shown.Out()) != 0 || !shown) return 0;
         // A reader following the results at the end of the list keeps seeing the newest.
         const bool followEnd = list->isLastRowVisible();
         // The current selection is read and passed along with the new list, so growing results do
         // not drop what the user had selected.
         list->sortAndDisplayRecordList_recordSelection_selectedRecordList(
             shown.get(), LibraryRecordList::kSelectGiven, self.GetSelectedRecordList().get());
         // With 50 rows and the last one visible, a list that grows to 60 scrolls to row 59. The
         // test for rows keeps an empty list from asking for row -1.
         if (followEnd && list->numberOfRows() > 0)
           list->table()->scrollRowToVisible(static_cast<long>(list->numberOfRows() - 1));
         return 1;
       }},
      {WindowMsg::kOnlineSearchEnded,
       [](Self& self, P) -> std::int64_t {
         std::vector<LibraryRecordList*> lists;
         // All tabs are told, since an online search may be shown in one that is not in front.
         // Without a tabs controller only the active list is left to tell.
         if (LibraryTabsController* tabs = self.tabsController())
           for (const pf::Ref<LibraryRecordList>& tab : tabs->recordLists())
             lists.push_back(tab.get());
         else if (LibraryRecordList* active = self.libraryRecordList())
           lists.push_back(active);
         for (LibraryRecordList* list : lists) {
           // Lists showing another kind of group are passed over, as the end of the search changes
           // nothing in them.
           if (!list || !list->showsOnlineSearchGroup()) continue;
           if (SearchTableController* table = list->searchTableController())
             table->onOnlineSearchFinished();
           if (LibraryListToolbarController* bar = list->libraryListToolbarController())
             bar->refreshToolbar();
         }
         return 0;
       }},
  };
  return kHandlers;
}

// Joins both tables once, on the first call. The list rows come first and handleControllerMessage
// stops at the first match, so for a code present in both tables the row from listMessageHandlers
// would answer.
std::span<const LibraryDocument::WindowMessageHandler> LibraryDocument::windowMessageHandlers() {
  static const std::vector<WindowMessageHandler> all = [] {
    std::vector<WindowMessageHandler> rows;
    for (auto part : {listMessageHandlers(), dialogMessageHandlers()})
      rows.insert(rows.end(), part.begin(), part.end());
    return rows;
  }();
  return all;
}

// Tries the receivers in a fixed order: the codes of the groups pane, then the window's handler
// tables, then the active list's table view. The first that recognizes the code gives the answer.
std::int64_t LibraryDocument::handleControllerMessage(const pf::Value& message) {
  // Handling a message can close the window, so the document is held until the answer has been
  // returned.
  pf::Ref<pf::Object> keep(this);
  const std::int64_t code = ControllerMessage::Code(message);
  HVServices::ParameterVector* params = ControllerMessage::Parameters(message);
  // The group controller's notices for the window itself, then the groups pane's codes.
  if (code >= WindowMsg::kFirstGroupsPaneCode && code <= WindowMsg::kLastGroupsPaneCode) {
    try {
      // The test is for a value and not for zero: a selected count of 0 is an answer and must not
      // be sent on to the pane.
      if (std::optional<std::int64_t> answer = handleGroupWindowMessage(code, params))
        return *answer;
      return m_groupsPane ? m_groupsPane->handleMessage(code, params) : 0;
    } catch (...) {
      Common::LogCaught();
      return 0;
    }
  }
  for (const WindowMessageHandler& handler : windowMessageHandlers()) {
    if (handler.code != code) continue;
    try {
      return handler.handle(*this, params);
    } catch (...) {
      // An exception stops at the bus. It is logged, and the sender gets 0, the same as from a
      // handler that did nothing.
      Common::LogCaught();
      return 0;
    }
  }
  // Everything else is the reference view's (another library, dialogs).
  LibraryRecordList* list = libraryRecordList();
  // Without a list that has a table view the message goes unanswered.
  if (!list || !list->tableView()) return 0;
  return list->tableView()->handleControllerMessage(message);
}

// Describes where a drag came from: the database of the window that owns the dragged list, and the
// records selected in that list. The list comes out of the drag's own data, so it may belong to
// another library window than this one. The answer is 1 only if the group query at the end also
// succeeds.
std::int64_t LibraryDocument::fillDragSource(HVServices::ParameterVector* params) {
  auto request = DragSourceInfoMsg::Unpack(params);
  auto words = request ? DragWords::Unpack(request->drag) : std::nullopt;
  // The bare pointer is taken for a LibraryRecordList without a check. Whoever fills the drag data
  // must store exactly that type, and the list must still exist when this runs.
  auto* from = words ? static_cast<LibraryRecordList*>(const_cast<void*>(words->data)) : nullptr;
  if (!from) return 0;
  LibraryDocument* owner = from->document();
  request->source->database = owner ? owner->getUserDatabase() : nullptr;
  request->source->records = from->GetSelectedRecordList();
  std::pair<std::int64_t, std::int64_t> parts{0, 0};
  // The message carries the address of parts, a local variable. It is therefore sent with defer
  // set to false, because a later delivery would write to memory that is gone.
  HVServices::ParameterVector ask = GroupPartCodesMsg{from->tabInfo().strID.c_str(), &parts}.Pack();
  return sendControllerNotification_pParams_bDefer(GroupPartCodesMsg::kCode, &ask, false) != 0 ? 1
                                                                                               : 0;
}

// Answers for exactly one selected row; with none or with several there is no single ID to give,
// and the result is 0.
std::int64_t LibraryDocument::answerSelectedRecordId(HVServices::ParameterVector* params) {
  LibraryRecordList* list = libraryRecordList();
  if (!params || !list || list->numberOfSelectedRows() != 1) return 0;
  std::string id = list->recordIDAtRow(list->selectedRows().front());
  // A record in the trash is answered with an empty ID and the result 1, so the sender can tell it
  // from having no single selection.
  if (recordInTrash(id.c_str())) id.clear();
  Ovalith::CBasePtr<HVServices::IString> text(HVServices::IStringImp::CreateInstance(id.c_str()));
  if (!text) return 0;
  SelectedRecordIdMsg::Answer(*params, text);
  return 1;
}

// Keeps the progress of a sync in m_syncProgress and then posts a notification, so that whoever
// shows it can read the new state. The notification itself carries no data. The answer is 0 for
// every operation.
std::int64_t LibraryDocument::updateSyncProgress(const ProgressMsg& request) {
  switch (request.operation) {
    case ProgressMsg::kBegin:
      m_syncProgress.minValue = static_cast<double>(request.minimum);
      m_syncProgress.maxValue = static_cast<double>(request.maximum);
      // Equal bounds leave no range to measure against: 0 and 0 give an indeterminate bar, while 0
      // and 10 give one with ten steps.
      m_syncProgress.isIndeterminate = request.minimum == request.maximum;
      m_syncProgress.value = 0;
      m_syncProgress.message = request.title ? *request.title : std::wstring();
      break;
    case ProgressMsg::kEnd:
      // Assigning a fresh value clears message, bounds and position together, so nothing of this
      // sync shows in the next.
      m_syncProgress = SyncProgress();
      break;
    case ProgressMsg::kStep:
      // Each step counts as one unit of the range given at the beginning. The value is not held to
      // the maximum here.
      m_syncProgress.value += 1.0;
      break;
    case ProgressMsg::kSet:
      // For this operation the minimum field carries the new position, not a lower bound.
      m_syncProgress.value = static_cast<double>(request.minimum);
      break;
    default:
      break;
  }
  pf::NotificationCenter::defaultCenter().post(kIdleUpdateNotification, pf::Value());
  return 0;
}

// Answers the group controller's messages that concern the window itself. nullopt means the code
// is not one of these, and handleControllerMessage then offers it to the groups pane; a 0 ends the
// search.
std::optional<std::int64_t> LibraryDocument::handleGroupWindowMessage(
    std::int64_t code, HVServices::ParameterVector* params) {
  // The first parameter is a pointer carried in an integer. A missing or empty vector reads as 0,
  // which lets the cases below test one value and not the vector as well.
  auto first = [params]() -> std::int64_t { return params && !params->empty() ? (*params)[0] : 0; };
  switch (code) {
    case WindowMsg::kDisplayGroup:
      if (auto* display = Wire::Pointer<const DisplayGroupParams>(first()))
        OnDisplayGroup(*display);
      return 0;
    case WindowMsg::kGroupRenamed:
      if (auto* renamed = Wire::Pointer<const GroupRenamedParams>(first()))
        onGroupRenamed(*renamed);
      return 0;
    case WindowMsg::kGroupDeleted:
      if (auto* deleted = Wire::Pointer<const GroupDeletedParams>(first()))
        onGroupDeleted(*deleted);
      return 0;
    case WindowMsg::kRefreshInactiveTabs:
      // Unlike its neighbours this notice gets the whole vector, so the callee has to deal with a
      // null one.
      onGroupRefreshInactiveTabs(params);
      return 0;
    case WindowMsg::kGetDisplayedGroup: {
      auto* out = Wire::Pointer<std::string>(first());
      LibraryRecordList* list = libraryRecordList();
      // The sender's string is written only when there is an ID to give, so it keeps its old
      // content when the answer is 0.
      if (!out || !list || list->tabInfo().strID.empty()) return 0;
      *out = list->tabInfo().strID;
      return 1;
    }
    case WindowMsg::kSelectedReferenceCount: {
      LibraryRecordList* list = libraryRecordList();
      return list ? list->numberOfSelectedRows() : 0;
    }
    case WindowMsg::kShownReferenceCount: {
      Ovalith::CBasePtr<HVServices::IRecordList> shown = currentRecordList();
      // -1 stands for no list at all, which keeps it apart from a shown list with 0 records. The
      // count for the whole library below makes no such difference and gives 0 for both.
      return shown ? shown->GetCount() : -1;
    }
    case WindowMsg::kLibraryReferenceCount: {
      Ovalith::CBasePtr<HVServices::IRecordList> all = GetRecordList();
      return all ? all->GetCount() : 0;
    }
    default:
      return std::nullopt;
  }
}

// The pane belongs to the active list, so the result can change with the tab and is null without
// one. Callers fetch it again for each message and test it.
SyncStatusViewController* LibraryDocument::syncStatusPane() const {
  LibraryRecordList* list = libraryRecordList();
  return list ? list->syncStatusViewController() : nullptr;
}
