/*
 * Connects one library's synchronisation to the window: bus messages, menu commands and idle turns
 * come in here and are passed to a set of parts that do the work. Initialize must succeed in
 * preparing the session's settings before the controller listens for messages. Runs are started
 * through the cycle by the menu, the opening of a library, the timer or a close request, and then
 * advance in idle turns. The parts share one session, whose idle, closing and inIdleTurn flags
 * decide what is allowed at a given moment. Closing the library is the delicate path, since a run
 * may have to be cancelled and drained first.
 */
#include "app/library/controllers/CSyncController.h"

#include <chrono>

#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/ControllerTimerTask.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/sync/ISyncSettingsImp.h"
#include "app/library/controllers/sync/SyncAccountState.h"
#include "app/library/controllers/sync/SyncActivityFeed.h"
#include "app/library/controllers/sync/SyncComments.h"
#include "app/library/controllers/sync/SyncConflicts.h"
#include "app/library/controllers/sync/SyncCycle.h"
#include "app/library/controllers/sync/SyncFiles.h"
#include "app/library/controllers/sync/SyncGroupRules.h"
#include "app/library/controllers/sync/SyncGroups.h"
#include "app/library/controllers/sync/SyncInFlight.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/library/controllers/sync/SyncReceiver.h"
#include "app/library/controllers/sync/SyncReferences.h"
#include "app/library/controllers/sync/SyncSender.h"
#include "app/library/controllers/sync/SyncSharing.h"
#include "app/library/controllers/sync/SyncStatusReport.h"
#include "app/library/controllers/sync/SyncTexts.h"
#include "app/sync/Sync/SyncHelper.h"
#include "foundation/Common/CaughtFailure.h"

namespace BusMsg = Controller::BusMsg;
namespace WindowMsg = Controller::WindowMsg;
namespace MenuId = Controller::MenuId;
using Controller::Wire::Word;

namespace {

// A run cancelled at closing reports within this; a call that ignores its cancel cannot
// hold the window open for good.
constexpr std::chrono::seconds kClosingWait{10};

}  // namespace

// The parts, in the order they are made: each is given those it works with.
struct CSyncController::Parts {
  // Members are built in the order declared here, whatever the order of the initialiser list, and
  // destroyed in reverse. A new part must therefore stand below the parts its constructor uses.
  SyncLibrary library;
  // The state shared by nearly all the parts: the settings bag, the pending steps and the flags of
  // the current run.
  SyncSession session;
  SyncGroupRules rules;
  SyncGroups groups;
  // Declared above the sender although its callback needs it, because the sender's own constructor
  // takes inFlight.
  SyncInFlight inFlight;
  SyncAccountState account;
  SyncReferences references;
  SyncFiles files;
  SyncComments comments;
  SyncConflicts conflicts;
  SyncReceiver receiver;
  SyncSender sender;
  SyncSharing sharing;
  SyncActivityFeed feed;
  SyncStatusReport status;
  // Last, because it is given nine of the parts above; it is also the first to be destroyed.
  SyncCycle cycle;

  explicit Parts(CSyncController& owner)
      : library(owner,
                [&owner](std::int64_t code, Controller::ParameterVector* params) {
                  // The owner is captured by reference, which holds because the controller owns
                  // the Parts and so outlives this callback.
                  return owner.send(code, params);
                }),
        session(&owner),
        rules(library),
        groups(library, rules),
        inFlight(library, session,
                 [this](const std::string& recordId, CGetRecordData& entry) {
                   // The sender doesn't exist yet when this callback is made, so it must not be
                   // called until Parts is complete. The same goes for the callback given to
                   // account, which reaches conflicts. Both capture this, so a Parts object must
                   // not be moved or copied.
                   return sender.WireReference(recordId, Refloom::IDatabaseSync::kActionAll, entry);
                 }),
        account(library, session, inFlight, [this] { conflicts.PostGroup(false); }),
        references(library, session, groups, inFlight),
        files(library, session),
        comments(library, session),
        conflicts(library, session, references, groups, account),
        receiver(library, session, groups, references, files, comments, conflicts, inFlight),
        sender(library, session, groups, rules, files, comments, inFlight),
        sharing(library),
        feed(library, session, sharing),
        status(library, session, sender, groups),
        cycle({library, session, account, receiver, sender, feed, groups, inFlight, conflicts},
              owner, &owner) {}
};

CSyncController::CSyncController() : m_parts(std::make_unique<Parts>(*this)) {}

CSyncController::~CSyncController() {
  // The timer and idle registrations go first, so neither can call into a controller whose parts
  // are being torn down; the parts themselves are destroyed after this body ends.
  Controller::RemoveIdleTimer(this);
  (void)StopIdling();
  // The calls first: one still in flight then reports nowhere.
  m_parts->session.EndCalls();
}

// ---- the parts -------------------------------------------------------------------------------

SyncLibrary& CSyncController::Library() {
  return m_parts->library;
}
SyncSession& CSyncController::Session() {
  return m_parts->session;
}
SyncAccountState& CSyncController::Account() {
  return m_parts->account;
}
SyncCycle& CSyncController::Cycle() {
  return m_parts->cycle;
}
SyncGroups& CSyncController::Groups() {
  return m_parts->groups;
}
SyncGroupRules& CSyncController::GroupRules() {
  return m_parts->rules;
}
SyncReferences& CSyncController::References() {
  return m_parts->references;
}
SyncReceiver& CSyncController::Receiver() {
  return m_parts->receiver;
}
SyncSender& CSyncController::Sender() {
  return m_parts->sender;
}
SyncFiles& CSyncController::Files() {
  return m_parts->files;
}
SyncComments& CSyncController::Comments() {
  return m_parts->comments;
}
SyncConflicts& CSyncController::Conflicts() {
  return m_parts->conflicts;
}
SyncInFlight& CSyncController::InFlight() {
  return m_parts->inFlight;
}
SyncSharing& CSyncController::Sharing() {
  return m_parts->sharing;
}
SyncActivityFeed& CSyncController::Feed() {
  return m_parts->feed;
}
SyncStatusReport& CSyncController::StatusReport() {
  return m_parts->status;
}

Transfer::ITransferDetails* CSyncController::Details() const {
  return m_parts->session.Bag();
}

// True when no run is under way. The menus, conflict resolution and the wait at closing all depend
// on this flag.
bool CSyncController::IsIdle() const {
  return m_parts->session.idle;
}

std::vector<std::int32_t> CSyncController::PendingTasks() const {
  // Returns a copy, so the caller's list doesn't follow steps added or finished later.
  return {m_parts->session.steps.begin(), m_parts->session.steps.end()};
}

SyncSession::SyncType CSyncController::CurrentSyncType() const {
  return m_parts->session.type;
}

SyncUsnContainer& CSyncController::Usns() {
  return m_parts->session.Usns();
}

std::int64_t CSyncController::LastSyncTime() const {
  return m_parts->session.lastSyncTime;
}

// ---- start-up and the idle turn --------------------------------------------------------------

namespace {

// The bus messages the controller answers, and what answers each.
struct SyncMessageRow {
  std::int64_t code;
  // A plain function pointer, so the lambdas in the table can't capture anything and get the
  // controller as an argument.
  std::int64_t (*answer)(CSyncController& self, Controller::ParameterVector* params);
};

}  // namespace

void CSyncController::Initialize(const DatabasePtr&) {
  SyncSession& session = m_parts->session;
  // Without settings the controller stops here: it listens to no message and its cycle is never
  // attached to the session's task.
  if (!Refloom::SyncHelper::init_settings(session.BagHolder()) || !session.Bag()) return;
  m_parts->account.ReadProperties();
  // The bag's controller shows the account's dialogs and errors.
  (void)session.Bag()->SetInfo(Transfer::kProxy,
                               static_cast<void*>(static_cast<Controller::CBaseController*>(this)));
  m_parts->sharing.Install(session.Bag());
  session.Task().Initialize(&m_parts->cycle);
  session.generalService = GetGeneralService();
  // Keep this list in step with the table in AcceptMessage: each code here has a row there, and a
  // code added to one of them only would be either unheard or answered with 0.
  for (std::int64_t code :
       {BusMsg::kRequestConflictRecord, BusMsg::kPostConflictRecord, BusMsg::kUpdateConflictRecord,
        BusMsg::kResolveConflicts, BusMsg::kLibraryOpened, BusMsg::kShouldCloseLibrary,
        BusMsg::kControllerTimer, BusMsg::kPrefsChanged, BusMsg::kTrashChanged,
        BusMsg::kShowSyncStats, BusMsg::kLastSyncSucceeded, BusMsg::kDisplaySyncError,
        BusMsg::kConfigureSyncLibrary, BusMsg::kGetGroupGuid, BusMsg::kSyncIdle,
        BusMsg::kSyncStatsRefresh, BusMsg::kIsSyncLibrary})
    Listen(code);
  (void)create_record_list(session.received);
  m_parts->conflicts.PostGroup(false);
  m_parts->account.UpdateStatusGroup();
}

bool CSyncController::OnIdleTask() {
  // A run advances through these turns. finishCancelledRun also drives them, through the idle task
  // manager, while it waits.
  m_parts->cycle.Turn();
  return true;
}

// ---- menus -----------------------------------------------------------------------------------

bool CSyncController::IsMenuHandled(std::int64_t menuId) {
  return menuId == MenuId::kSync || menuId == MenuId::kSyncStatus ||
         menuId == MenuId::kSyncStatusRefresh;
}

bool CSyncController::IsMenuEnabled(std::int64_t menuId, bool, std::wstring&, std::int64_t&) {
  // During a run all three commands are off, so the menu can't start a second one.
  if (!IsIdle()) return false;
  if (menuId == MenuId::kSync) {
    DatabasePtr db;
    if (!send_get_user_database(db)) return false;
    bool readOnly = false;
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    // The flag counts only if the call succeeded; with no extension, a failed call or a read-only
    // library, Sync is disabled.
    return ext && ext->IsReadOnly(db.get(), &readOnly) == 0 && !readOnly;
  }
  // Status needs just the library's sync interface, so it stays available for a read-only library.
  if (menuId == MenuId::kSyncStatus || menuId == MenuId::kSyncStatusRefresh) {
    SyncLibrary::SyncPtr sync;
    return get_database_sync(sync);
  }
  return false;
}

void CSyncController::Menu(std::int64_t menuId, bool) {
  if (menuId == MenuId::kSync)
    (void)menuSync();
  else if (menuId == MenuId::kSyncStatus)
    (void)showStats(WindowMsg::kSyncStatusComplete);
  else if (menuId == MenuId::kSyncStatusRefresh)
    (void)showStats(WindowMsg::kSyncStatusRefresh);
}

bool CSyncController::menuSync() {
  try {
    // The run starts only after the account is configured; a false result here leaves everything
    // as it was.
    if (!m_parts->account.Configure()) return false;
    m_parts->cycle.StartRun();
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// Serves both the menu commands and the bus messages for the status window; the code alone tells a
// first display from a refresh.
std::int64_t CSyncController::showStats(std::int64_t code) {
  Controller::ParameterVector v{Word(this)};
  return send(code, &v);
}

bool CSyncController::GetSettings(std::int64_t part, std::int64_t kind,
                                  Controller::ISettings** settings) {
  using Controller::PrivateToControllerImplementations::ISyncSettingsImp;
  // Tested before anything is created or released, so a refused request leaves the caller's
  // pointer alone.
  if (part != ISyncSettingsImp::kPart || !settings) return false;
  Ovalith::CBasePtr<ISyncSettingsImp> report(ISyncSettingsImp::CreateInstance(part));
  if (!report) return false;
  if (*settings) (*settings)->Release();
  *settings = report.get();
  // The caller's own reference: the local smart pointer gives up its hold on return, and without
  // this the caller would be left with a dead object.
  report->AddRef();
  // Every kind except kWithoutRefresh passes true. The result is that of Populate, so the caller
  // can hold a report even when the answer is false.
  return m_parts->status.Populate(report.get(), kind != ISyncSettingsImp::kWithoutRefresh);
}

// ---- messages --------------------------------------------------------------------------------

std::int64_t CSyncController::AcceptMessage(std::int64_t code,
                                            Controller::ParameterVector* params) {
  using Self = CSyncController;
  using P = Controller::ParameterVector*;
  // Built once and shared by all controllers of this class, which is why each row takes the
  // controller as a parameter instead of capturing it.
  static const SyncMessageRow kRows[] = {
      {BusMsg::kShouldCloseLibrary, [](Self& s, P) { return s.handleShouldCloseLibrary(); }},
      {BusMsg::kLibraryOpened, [](Self& s, P) { return s.handleOpenLibrary(); }},
      {BusMsg::kControllerTimer,
       [](Self& s, P) -> std::int64_t {
         // The timer is installed even when periodic sync is off, so the setting is tested at each
         // tick.
         if (s.m_parts->account.IsPeriodicSyncEnabled()) s.m_parts->cycle.StartRun();
         return 0;
       }},
      {BusMsg::kPrefsChanged, [](Self& s, P) { return s.handlePrefsChanged(); }},
      {BusMsg::kDisplaySyncError, [](Self& s, P p) { return s.handleDisplayError(p); }},
      {BusMsg::kRequestConflictRecord,
       [](Self& s, P p) { return s.m_parts->conflicts.RequestRecord(p); }},
      {BusMsg::kPostConflictRecord,
       [](Self& s, P p) { return s.m_parts->conflicts.PostRecord(p); }},
      {BusMsg::kUpdateConflictRecord,
       [](Self& s, P p) { return s.m_parts->conflicts.UpdateRecord(p); }},
      {BusMsg::kResolveConflicts, [](Self& s, P p) { return s.handleResolveConflicts(p); }},
      {BusMsg::kTrashChanged,
       [](Self& s, P) -> std::int64_t {
         s.m_parts->conflicts.PostGroup(true);
         return 0;
       }},
      {BusMsg::kShowSyncStats,
       [](Self& s, P) { return s.showStats(WindowMsg::kSyncStatusComplete); }},
      {BusMsg::kLastSyncSucceeded,
       [](Self&, P) -> std::int64_t { return SyncAccountState::LastRunSucceeded() ? 1 : 0; }},
      {BusMsg::kConfigureSyncLibrary,
       [](Self& s, P p) -> std::int64_t { return p && s.m_parts->account.Configure() ? 1 : 0; }},
      {BusMsg::kGetGroupGuid, [](Self& s, P p) { return s.handleGroupGuid(p); }},
      {BusMsg::kSyncIdle, [](Self& s, P) -> std::int64_t { return s.IsIdle() ? 1 : 0; }},
      {BusMsg::kSyncStatsRefresh,
       [](Self& s, P) { return s.showStats(WindowMsg::kSyncStatusRefresh); }},
      {BusMsg::kIsSyncLibrary,
       [](Self& s, P) -> std::int64_t { return s.m_parts->account.IsSyncLibrary() ? 1 : 0; }},
  };
  try {
    // The first row with the code answers. An unknown code falls through to 0, which is also a
    // valid answer from several rows.
    for (const SyncMessageRow& row : kRows)
      if (row.code == code) return row.answer(*this, params);
  } catch (...) {
    // A failed request answers as unanswered.
    Common::LogCaught();
  }
  return 0;
}

std::int64_t CSyncController::handleOpenLibrary() {
  // Opening a library syncs at once if periodic sync is on, without waiting for the first timer
  // tick.
  if (m_parts->account.IsPeriodicSyncEnabled()) m_parts->cycle.StartRun();
  m_parts->cycle.InstallTimer();
  return 0;
}

std::int64_t CSyncController::handlePrefsChanged() {
  (void)Refloom::SyncHelper::logout_auth_token(Details());
  m_parts->cycle.InstallTimer();
  return 1;
}

std::int64_t CSyncController::handleDisplayError(Controller::ParameterVector* p) {
  if (!p || p->size() < 2) return 0;
  auto* details = Controller::Wire::Pointer<Transfer::ITransferDetails>((*p)[1]);
  // The message carries the error first and the settings bag of the failed call second. Only an
  // error from this controller's own bag goes to its account; one from another bag gets the
  // general error display.
  if (details == Details())
    return m_parts->account.DisplayError(static_cast<Transfer::error>((*p)[0]));
  return display_error(static_cast<std::int32_t>((*p)[0]), details) ? 1 : 0;
}

std::int64_t CSyncController::handleGroupGuid(Controller::ParameterVector* p) {
  if (!p || p->size() < 2) return 0;
  const char* id = Controller::Wire::Pointer<const char>((*p)[0]);
  // The answer is written through the sender's pointer before this returns, so the string must
  // stay alive for the whole send.
  auto* out = Controller::Wire::Pointer<std::string>((*p)[1]);
  if (!id || !out) return 0;
  return m_parts->library.GroupGuid(id, Refloom::IDatabaseSync::kItemGroup, *out) ? 1 : 0;
}

std::int64_t CSyncController::handleShouldCloseLibrary() {
  SyncSession& session = m_parts->session;
  // In this handler 1 keeps the library open and 0 lets it close. A request that arrives inside an
  // idle turn, or while finishCancelledRun is handling events, is refused so that closing can't be
  // entered twice.
  if (session.closing || session.inIdleTurn) return 1;
  if (!session.idle) {
    std::wstring text, finish, closeNow;
    (void)LoadString(SyncText::kContinue, text);
    (void)LoadString(SyncText::kFinishSyncButton, finish);
    (void)LoadString(SyncText::kCloseNowButton, closeNow);
    std::int32_t answer = 0;
    // The custom buttons are numbered from kFirstOwnButton in list order, so adding 1 means the
    // second, close now. Finishing the sync, or a warning that couldn't be shown, keeps the
    // library open.
    if (!DisplayWarningCustom(text, answer, {finish, closeNow}) ||
        answer != SyncAlert::kFirstOwnButton + 1)
      return 1;
    finishCancelledRun();
  } else if (m_parts->account.IsPeriodicSyncEnabled() &&
             m_parts->sender.CountLocalChanges(false) > 0) {
    // Conflicts also count as local changes but don't justify the question by themselves: 3
    // changes with 3 conflicts close silently, while 5 changes with 3 conflicts ask.
    if (m_parts->sender.CountLocalChanges(false) > m_parts->conflicts.Count()) {
      std::int32_t answer = 0;
      if (DisplayMessage(SyncText::kUpdate, answer, SyncAlert::kYesNo) &&
          answer == SyncAlert::kAnswerYes) {
        // Yes starts a run and keeps the library open; any other answer closes it with the changes
        // unsent.
        m_parts->cycle.StartRun();
        return 1;
      }
    }
  }
  // Removed only once closing is decided, so a refused close keeps the periodic timer running.
  Controller::RemoveIdleTimer(this);
  return 0;
}

void CSyncController::finishCancelledRun() {
  SyncSession& session = m_parts->session;
  // Set before the cancel so that whatever runs during the wait already sees the library as
  // closing, including a repeated close request.
  session.closing = true;
  CSyncTask::CancelAll();
  // The cancelled call reports here and the next idle turn ends the run.
  const auto until = std::chrono::steady_clock::now() + kClosingWait;
  // Both calls are needed: handling events lets the cancelled call report, and the idle tasks let
  // the cycle act on it and become idle. The steady clock keeps the limit right if the system time
  // changes. When time runs out the close goes ahead anyway.
  while (!session.idle && std::chrono::steady_clock::now() < until) {
    if (session.generalService) session.generalService->HandleEvents();
    (void)CIdleTaskManager::Instance().DoIdleTasks();
  }
}

std::int64_t CSyncController::handleResolveConflicts(Controller::ParameterVector* p) {
  if (!IsIdle() || !p || p->size() < 2) return 0;
  const std::int64_t list = (*p)[0];
  const std::int64_t useGiven = (*p)[1];
  // In a shared library that is read-only there is nothing to resolve by hand, so local changes
  // are reverted, a run is posted if that succeeded, and no dialog appears.
  if (send(BusMsg::kLibraryIsReadOnly, nullptr) > 0 && send_library_is_shared()) {
    if (m_parts->cycle.RevertLocalChanges()) m_parts->cycle.PostRun();
    return 0;
  }
  if (!m_parts->account.IsSyncLibrary()) return 0;
  RecordListPtr records;
  // A nonzero second parameter means the first one carries the record list; otherwise the current
  // selection is used and must hold at least one record.
  if (useGiven) {
    records = RecordListPtr(Controller::Wire::Pointer<HVServices::IRecordList>(list));
  } else if (!get_selected_list(records) || !records || records->GetCount() < 1) {
    return 0;
  }
  // The web versions are fetched before the dialog opens; if that fails, or the given list is
  // null, nothing is shown or changed.
  if (!records || !m_parts->conflicts.FetchWebVersions(records.get())) return 0;
  // The dialog talks to the controller through its base.
  Controller::ParameterVector v{Controller::DialogId::kResolveSyncConflicts,
                                Word(static_cast<Controller::CBaseController*>(this)),
                                Word(records.get())};
  // The message carries bare pointers, so the local records pointer must keep the list alive until
  // the dialog returns. Whatever the dialog answers, the conflict group is posted again and a run
  // is posted.
  const std::int64_t result = send(WindowMsg::kShowDialog, &v);
  m_parts->conflicts.PostGroup(true);
  m_parts->cycle.PostRun();
  return result;
}
