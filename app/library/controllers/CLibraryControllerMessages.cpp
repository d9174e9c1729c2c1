// The messages the library controller answers: one row per code, in the order it starts
// listening, with the handler that unpacks the message's struct.
#include <vector>

#include "app/core/Controllers/BusMessages.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "foundation/Common/CaughtFailure.h"

using namespace Controller;

namespace {

// Senders receive a number, so handlers that only succeed or fail answer 1 or 0 through this.
std::int64_t answerOf(bool done) {
  return done ? 1 : 0;
}

}  // namespace

// The library's own requests and the window's that it relays: lists, databases, trash and
// copies.
std::span<const CLibraryController::MessageHandler> CLibraryController::_library_handlers() {
  using Self = CLibraryController;
  using P = ParameterVector*;
  // The handlers capture nothing and get the controller as self, so one static table serves all
  // controllers. Where a handler returns both a plain 0 and a 64-bit answer, its return type must
  // be spelled out, because the compiler cannot deduce one type from the two.
  static const MessageHandler kHandlers[] = {
      {BusMsg::kDisplayList, true,
       [](Self& self, P p) -> std::int64_t {
         // The search controller shows its result through the window.
         return p ? self.send(WindowMsg::kDisplayList, p) : 0;
       }},
      {BusMsg::kGetSelectedList, true,
       [](Self& self, P p) { return self.send(WindowMsg::kGetSelectedList, p); }},
      {BusMsg::kGetShowingList, true,
       [](Self& self, P p) -> std::int64_t {
         // The window answers into a vector of its own, so the sender's parameters stay untouched
         // until there is a list to give.
         ParameterVector fresh;
         const std::int64_t answer = self.send(WindowMsg::kGetShowingList, &fresh);
         RecordListPtr shown = WindowShowingListMsg::Take(fresh);
         // The list is handed over only if the window answered, a list came back and the sender
         // passed parameters. The window's answer is returned in any case, so a nonzero answer
         // alone does not prove that a list was written.
         if (answer != 0 && shown && p) GetShowingListMsg::Answer(*p, shown);
         return answer;
       }},
      {BusMsg::kExternalTransferRecords, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = ExternalTransferRecordsMsg::Unpack(p);
         RecordListPtr copied;
         // The request is tested first, since the second half dereferences it. On either failure
         // the sender's parameters get no answer.
         if (!request || !self._external_transfer_records(*request, copied)) return 0;
         ExternalTransferRecordsMsg::Answer(*p, copied);
         return 1;
       }},
      {BusMsg::kReturnTrash, true,
       [](Self& self, P p) -> std::int64_t {
         RecordListPtr all;
         // p is tested before _return_trash runs, so no work is done when there is nowhere to put
         // the list.
         if (!p || !self._return_trash(all)) return 0;
         ReturnTrashMsg::Answer(*p, all);
         return 1;
       }},
      {BusMsg::kAddToTrash, true,
       [](Self& self, P p) { return answerOf(p && self._add_to_trash(*p)); }},
      {BusMsg::kRecoverFromTrash, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = RecoverFromTrashMsg::Unpack(p);
         RecordListPtr restored;
         if (!p || !self._recover_from_trash(request->list, restored)) return 0;
         RecoverFromTrashMsg::Answer(*p, restored);
         return 1;
       }},
      {BusMsg::kEmptyTrash, true,
       [](Self& self, P p) {
         auto request = EmptyTrashMsg::Unpack(p);
         // The controller's own trash is the one emptied; the sender chooses only the whole flag.
         return answerOf(request && self._empty_trash(self.m_pTrash.get(), request->whole));
       }},
      {BusMsg::kCompareSource, true,
       [](Self& self, P p) {
         auto request = CompareSourceMsg::Unpack(p);
         return answerOf(request && self._compare_source(request->drag));
       }},
      {BusMsg::kRecordInTrash, true,
       [](Self& self, P p) {
         auto request = RecordInTrashMsg::Unpack(p);
         return answerOf(request && self._handle_record_in_trash(request->keys));
       }},
      {BusMsg::kPauseFindFullText, true,
       [](Self& self, P p) { return self.send(WindowMsg::kPauseFindFullText, p); }},
      {BusMsg::kIsFindFullTextPaused, true,
       [](Self& self, P p) { return self.send(WindowMsg::kIsFindFullTextPaused, p); }},
      {BusMsg::kCopyRecords, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = CopyRecordsMsg::Unpack(p);
         RecordListPtr copied;
         // The result travels in the parameters alone. The handler returns 0 even after a
         // successful copy, so a sender must look for the list and not at the number.
         if (request && self._copy_records(request->target, copied) && copied)
           CopyRecordsMsg::Answer(*p, copied);
         return 0;
       }},
      {BusMsg::kFindMissingLinks, true,
       [](Self& self, P p) {
         auto request = FindMissingLinksMsg::Unpack(p);
         // A missing request is not refused here: the call goes ahead with a null list, and its
         // own result is the answer.
         return self._post_missing_links_autogroup(request ? request->list : nullptr);
       }},
      {BusMsg::kGetDatabase, true,
       [](Self& self, P p) -> std::int64_t {
         // Answers with whatever _get_current_database yields at this moment, while
         // kGetUserDatabase below always gives m_pDatabase. Keep the two apart when adding a
         // sender.
         DatabasePtr db = self._get_current_database();
         if (!p || !db) return 0;
         GetDatabaseMsg::Answer(*p, db);
         return 1;
       }},
      {BusMsg::kGetUserDatabase, true,
       [](Self& self, P p) -> std::int64_t {
         if (!p || !self.m_pDatabase) return 0;
         GetUserDatabaseMsg::Answer(*p, self.m_pDatabase);
         return 1;
       }},
      {BusMsg::kGetDatabaseProperty, true,
       [](Self& self, P p) {
         auto request = GetDatabasePropertyMsg::Unpack(p);
         // The number tells only whether the property was read; the value itself goes through the
         // reference taken from the request.
         return answerOf(request &&
                         self._get_database_property(request->property, *request->value));
       }},
      {BusMsg::kSetDatabaseProperty, true,
       [](Self& self, P p) {
         auto request = SetDatabasePropertyMsg::Unpack(p);
         return answerOf(request &&
                         self._set_database_property(request->property, *request->value));
       }},
  };
  // The span points into the static table and so stays valid after the return; a local table would
  // leave it dangling.
  return kHandlers;
}

// Sharing, the activity feed, menu commands by message and the sync controller's relays.
std::span<const CLibraryController::MessageHandler> CLibraryController::_sharing_handlers() {
  using Self = CLibraryController;
  using P = ParameterVector*;
  // Follows the same rules as the table above: rows without captures, built once, and kept for the
  // life of the program because the returned span refers to them.
  static const MessageHandler kHandlers[] = {
      {BusMsg::kInviteMembers, true,
       [](Self& self, P p) {
         auto request = InviteMembersMsg::Unpack(p);
         return answerOf(request && self._handle_invite_members(*request));
       }},
      {BusMsg::kGetLibraryDetails, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = GetLibraryDetailsMsg::Unpack(p);
         std::int64_t seats = 0;
         // seats reaches the sender only on success. After a 0 the parameters hold no seat count,
         // so the starting value is never reported as a real one.
         if (!request || !self._handle_get_library_details(*request, seats)) return 0;
         GetLibraryDetailsMsg::AnswerSeats(*p, seats);
         return 1;
       }},
      {BusMsg::kReinviteMember, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = ReinviteMemberMsg::Unpack(p);
         // The handler's own number is passed on as it is, not reduced to 1 or 0 by answerOf; the
         // sender can see other values. A missing request gives 0.
         return request ? self._handle_reinvite_member(*request) : 0;
       }},
      {BusMsg::kRevokeMember, true,
       [](Self& self, P p) {
         auto request = RevokeMemberMsg::Unpack(p);
         return answerOf(request && self._handle_revoke_member(*request));
       }},
      {BusMsg::kSearchActivity, true,
       [](Self& self, P p) { return answerOf(p && self._handle_search_activity(*p)); }},
      {BusMsg::kDisplayActivity, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = DisplayActivityMsg::Unpack(p);
         return request ? self._handle_display_activity(*request) : 0;
       }},
      {BusMsg::kDragSourceInfo, true,
       [](Self& self, P p) { return self.send(WindowMsg::kDragSourceInfo, p); }},
      {BusMsg::kLibraryOpened, true, [](Self&, P) -> std::int64_t { return 0; }},
      {BusMsg::kShouldCloseLibrary, true,
       [](Self& self, P) { return answerOf(self.m_bCanClose == 0); }},
      {BusMsg::kClickWillChangeGroup, true,
       [](Self& self, P) { return self.send(WindowMsg::kClickWillChangeGroup, nullptr); }},
      {BusMsg::kDoMenuItem, true,
       [](Self& self, P p) {
         auto request = DoMenuItemMsg::Unpack(p);
         // Goes through the enabling test before the command runs, so 0 covers a missing request,
         // a disabled command and an exception during the test.
         return answerOf(request && self._handle_do_menu_item(request->menuId));
       }},
      {BusMsg::kIsMenuEnabled, true,
       [](Self& self, P p) {
         auto request = IsMenuEnabledMsg::Unpack(p);
         // Only yes or no comes back; the title and menu code that IsMenuEnabled may set are not
         // passed to the sender.
         return answerOf(request && self._handle_is_menu_enabled(request->menuId));
       }},
      {BusMsg::kUpdatePermission, true,
       [](Self& self, P p) {
         auto request = UpdatePermissionMsg::Unpack(p);
         return answerOf(request && self._handle_update_permission(*request));
       }},
      {BusMsg::kLibraryIsReadOnly, true,
       [](Self& self, P) { return answerOf(self._is_read_only()); }},
      {BusMsg::kDoVenuefit, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = DoVenuefitMsg::Unpack(p);
         // Runs with a null list when there is no request, and answers 0 either way, so the sender
         // learns nothing from the number.
         self._handle_do_venuefit(request ? request->list : nullptr);
         return 0;
       }},
      {BusMsg::kDoOpenRecordLink, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = DoOpenRecordLinkMsg::Unpack(p);
         // All three values come from the request, so without one the link handler is not called
         // and the answer is 0.
         return request ? self._handle_do_open_record_link(request->command, request->open,
                                                           request->list)
                        : 0;
       }},
      {BusMsg::kLibraryIsSyncDatabase, true,
       [](Self& self, P) { return answerOf(self._is_sync_database()); }},
      {BusMsg::kDoShareGroup, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = DoShareGroupMsg::Unpack(p);
         return request ? self._handle_do_share_group(request->groupId, request->name) : 0;
       }},
      {BusMsg::kLibraryIsShared, true,
       [](Self& self, P) { return answerOf(self._is_team_library()); }},
      {BusMsg::kSharedGroupClick, true,
       [](Self& self, P p) -> std::int64_t {
         auto request = SharedGroupClickMsg::Unpack(p);
         // As with kDoVenuefit, the handler is called even without a request, here with a null
         // guid.
         self._handle_do_shared_group_click(request ? request->guid : nullptr);
         return 0;
       }},
      {BusMsg::kOpenSharedGroup, true,
       [](Self& self, P p) -> std::int64_t {
         // Unlike kSharedGroupClick, a missing request means that nothing is called at all. The
         // answer is 0 in both cases.
         if (auto request = OpenSharedGroupMsg::Unpack(p))
           self._handle_do_open_shared_group(request->item, request->progress);
         return 0;
       }},
      {BusMsg::kIsOnlineGroupSelected, true,
       [](Self& self, P) { return answerOf(self.is_online_group_selected()); }},
      {BusMsg::kSyncFinished, true,
       [](Self& self, P) { return self.send(WindowMsg::kSyncComplete, nullptr); }},
      // Reached only by a direct call.
      {WindowMsg::kSyncStatusRefresh, false,
       [](Self& self, P) { return self.send(BusMsg::kSyncStatsRefresh, nullptr); }},
      {BusMsg::kIsSyncLibrary, false,
       [](Self& self, P) { return self.send(BusMsg::kIsSyncLibrary, nullptr); }},
      {BusMsg::kFormatActivity, false,
       [](Self&, P p) {
         auto request = FormatActivityMsg::Unpack(p);
         // Called without self, as a static member: the formatting depends only on the request,
         // not on the state of a controller.
         return answerOf(request &&
                         _handle_format_activity(request->type, request->action, *request->user,
                                                 request->count, request->names, *request->text));
       }},
  };
  return kHandlers;
}

// Joins the two tables into the one that AcceptMessage searches. A new row belongs in one of those
// tables, not here, and its place there fixes its place in the joined order.
std::span<const CLibraryController::MessageHandler> CLibraryController::MessageHandlers() {
  // The lambda runs once, on the first call, and the static vector is not changed afterwards. That
  // keeps the returned span valid, since growing the vector later could move its rows.
  static const std::vector<MessageHandler> all = [] {
    std::vector<MessageHandler> rows;
    // Library rows come before sharing rows. This order is kept in the result, so if a code ever
    // stood in both tables the library row would win.
    for (auto part : {_library_handlers(), _sharing_handlers()})
      rows.insert(rows.end(), part.begin(), part.end());
    return rows;
  }();
  return all;
}

// The single entry for messages: finds the row by its code and runs its handler on this
// controller. params may be null; it is passed on unchecked, so each handler must deal with that
// itself.
std::int64_t CLibraryController::AcceptMessage(std::int64_t code, ParameterVector* params) {
  try {
    // Only the code is compared and the first match ends the search. The row's bool is not looked
    // at, so rows marked false are answered here like the others.
    for (const MessageHandler& handler : MessageHandlers())
      if (handler.code == code) return handler.handle(*this, params);
    // An unknown code gives the same 0 as a handler that refused, so the sender cannot tell the
    // two apart.
    return 0;
  } catch (...) {
    // Exceptions stop here and turn into 0 instead of reaching the sender. Anything a handler did
    // before the exception is not undone.
    Common::LogCaught();
    return 0;
  }
}
