// The task cycle of a sync run: the queue of steps, how a run starts and what kind of
// run the server's state asks for, the completions that steer it, errors, the end.
#include <charconv>
#include <chrono>
#include <vector>

#include "HVServices/IString.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/ControllerTimerTask.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CSyncController.h"
#include "app/sync/Sync/CSyncTask.h"
#include "app/sync/SyncCreatesInFlight.h"
#include "app/sync/SyncUsnContainer.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace BusMsg = Controller::BusMsg;
using Sync = Refloom::IDatabaseSync;

namespace {

constexpr std::int64_t IDS_SYNC_COMPRESS_LIBRARY = 163;
constexpr std::int64_t IDS_SYNC_UID_FORGET_ACCOUNT = 165;
constexpr std::int64_t IDS_SYNC_UID_MISSING_INFO = 166;
constexpr std::int64_t IDS_SYNC_UID_GENERIC_ERROR = 167;
constexpr std::int64_t IDS_SYNC_UID_LINK_ERROR = 168;
constexpr std::int64_t IDS_SYNC_ACCESS_DENIED = 182;
constexpr std::int64_t IDS_SYNC_AUTHORIZING = 183;
constexpr std::int64_t IDS_SYNC_RETRIEVING_ACCOUNT_INFO = 184;
constexpr std::int64_t IDS_SYNC_RETRIEVING_GROUPSETS = 185;
constexpr std::int64_t IDS_SYNC_RETRIEVING_GROUPS = 186;
constexpr std::int64_t IDS_SYNC_RETRIEVING_REFERENCES = 187;
constexpr std::int64_t IDS_SYNC_SENDING_UPDATES = 188;

// An empty text, or one that does not begin with a number, gives the fallback. Text behind the
// number is ignored, so "123 " gives 123.
std::int64_t cycleNumber(const std::string& text, std::int64_t fallback) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && !text.empty() ? value : fallback;
}

// The two overloads differ in the character type of the key and of the stored text; a missing
// entry gives the fallback in both.
std::int64_t bagNumber(Transfer::ITransferDetails* bag, const char* key, std::int64_t fallback) {
  std::string text;
  if (!bag || Transfer::GetString(*bag, key, text) != Transfer::errNone) return fallback;
  return cycleNumber(text, fallback);
}

std::int64_t bagNumber(Transfer::ITransferDetails* bag, const wchar_t* key, std::int64_t fallback) {
  std::wstring text;
  if (!bag || Transfer::GetString(*bag, key, text) != Transfer::errNone) return fallback;
  return cycleNumber(pf::wideToUtf8Replacing(text), fallback);
}

bool siteSwitch(CSitePrefs::SettingType setting) {
  CSitePrefs site;
  return site.GetSetting(setting);
}

}  // namespace

// ---- the idle turn -----------------------------------------------------------------------

bool CSyncController::OnIdleTask() {
  // A turn that arrives while a step is still running, for instance during a dialog the step has
  // opened, returns at once. Otherwise two steps could change the queue at the same time.
  if (m_bInIdleTask) return true;
  m_bInIdleTask = true;
  try {
    // An empty queue is how a run ends, whatever emptied it. Closing ends it too, even with steps
    // left.
    if (m_tasks.empty() || m_bClosing)
      _do_finish_sync();
    else
      _do_execute_task();
  } catch (...) {
  }
  // This is reached after an exception as well, since the catch above swallows it. If the mark
  // stayed set, every later turn would return without doing anything.
  m_bInIdleTask = false;
  return true;
}

// Takes one step from the front of the queue per idle turn. Steps that work locally run to their
// end and let the next turn follow. Steps that call the server stop the idle turns first, and
// `OnTaskComplete` or `OnTaskError` starts them again when the answer is in.
void CSyncController::_do_execute_task() {
  const std::int32_t code = m_tasks.front().code;
  using T = SyncTask;
  switch (code) {
    case T::kTaskStartRun:
      m_tasks.pop_front();
      _do_sync();
      break;
    case T::kTaskGetAccountInfo:
      m_tasks.pop_front();
      (void)StopIdling();
      // Idling has to be stopped by now: the step has left the queue, which may be empty, and
      // another turn would take that for the end of the run while the request is still out.
      m_pSyncTask->DoGetAccountInfo(m_pDetails.get());
      (void)send_begin_progress(0, 0, IDS_SYNC_AUTHORIZING);
      break;
    case T::kTaskSignUp:
      m_tasks.pop_front();
      // If the user does not sign up nothing is queued, so with no other step waiting the next
      // turn ends the run.
      if (AccountDialogs::Current().do_activation_signup(true, m_pDetails.get()))
        m_tasks.push_back({T::kTaskBeginRun});
      break;
    case T::kTaskBeginRun:
      m_tasks.pop_front();
      _do_begin_sync();
      break;
    case T::kTaskGetSyncState:
      m_tasks.pop_front();
      (void)StopIdling();
      m_pSyncTask->DoGetSyncState(m_pDetails.get());
      (void)send_begin_progress(0, 0, IDS_SYNC_RETRIEVING_ACCOUNT_INFO);
      break;
    case T::kTaskFetchGroupSets:
    case T::kTaskFetchGroups:
    case T::kTaskFetchReferences: {
      if (code == T::kTaskFetchReferences) (void)_refresh_library();
      (void)StopIdling();
      // The fetch step stays at the front while chunks are left. Each completion puts the apply
      // step before it, and when that is done this step comes round again to ask for more.
      if (_should_get_filtered_sync_chunk()) {
        const SyncChunkType kind = code == T::kTaskFetchGroupSets ? kChunkGroupSet
                                   : code == T::kTaskFetchGroups  ? kChunkGroup
                                                                  : kChunkReference;
        _get_filtered_sync_chunk(kind);
        const std::int64_t text = code == T::kTaskFetchGroupSets ? IDS_SYNC_RETRIEVING_GROUPSETS
                                  : code == T::kTaskFetchGroups  ? IDS_SYNC_RETRIEVING_GROUPS
                                                                 : IDS_SYNC_RETRIEVING_REFERENCES;
        (void)send_begin_progress(0, 0, text);
      } else {
        m_tasks.pop_front();
        // Sets up the fetch of the next kind, since this step is done. It also resets the chunk's
        // high USN; with the finished kind's value still in the bag the next fetch step would
        // think it had nothing to do. References are the last kind, so nothing is set up after
        // them.
        const bool incremental = m_syncType == kSyncTypeIncremental;
        if (code == T::kTaskFetchGroupSets)
          _init_get_filtered_sync_chunk(incremental ? m_pUsnContainer->GetUSN(L"17.1") : 0);
        else if (code == T::kTaskFetchGroups)
          _init_get_filtered_sync_chunk(incremental ? m_pUsnContainer->GetUSN(L"16") : 0);
        // No request goes out on this branch, so no completion would start the idle turns again.
        StartIdling();
      }
      break;
    }
    case T::kTaskReconcileGroupSets:
      m_tasks.pop_front();
      _process_client_items(m_syncType, Sync::kItemGroupSet);
      break;
    case T::kTaskReconcileGroups:
      m_tasks.pop_front();
      _process_client_items(m_syncType, Sync::kItemGroup);
      break;
    case T::kTaskReconcileReferences:
      m_tasks.pop_front();
      _process_client_items(m_syncType, Sync::kItemReference | Sync::kItemFigure | Sync::kItemFile);
      break;
    case T::kTaskApplyGroupSets:
    case T::kTaskApplyGroups:
    case T::kTaskApplyReferences:
      (void)send_increment_progress();
      // The front code leaves when no item is left, unless applying put a step in front.
      if (!_process_chunk(m_syncType) && !m_tasks.empty() && m_tasks.front().code == code)
        m_tasks.pop_front();
      break;
    case T::kTaskFetchResources:
      // One file, figure or comment of the front reference at a time; after the last the
      // reference leaves the queue with its USN recorded.
      (void)StopIdling();
      if (!_get_resource_data(false)) {
        m_tasks.pop_front();
        StartIdling();
      }
      break;
    case T::kTaskStoreUSNs:
      m_tasks.pop_front();
      // A held USN, where -1 means none, caps the number that is stored. With 80 held and an
      // update count of 120, 80 is stored, so a later incremental run does not start beyond it.
      if (m_heldUsn >= 0)
        (void)m_pUsnContainer->Update(
            std::min(m_heldUsn, bagNumber(m_pDetails.get(), Transfer::akUpdateCount, 0)));
      else
        (void)m_pUsnContainer->Update(m_pDetails.get());
      (void)_update_client_time();
      break;
    case T::kTaskBeginSend:
      m_tasks.pop_front();
      (void)send_begin_progress(0, _count_local_changes(false), IDS_SYNC_SENDING_UPDATES);
      break;
    case T::kTaskActivityFeed:
      (void)StopIdling();
      // Works like the fetch steps: the step stays at the front until `_should_get_activity_feed`
      // has enough, one page per request.
      if (m_pActivityList && _should_get_activity_feed()) {
        _get_activity_feed();
        (void)send_begin_progress(0, 0, IDS_SYNC_RETRIEVING_ACCOUNT_INFO);
      } else {
        m_tasks.pop_front();
        StartIdling();
      }
      break;
    default:
      // The send steps lie between these two codes. The two steps for added and changed references
      // do not move the progress on here.
      if (code >= T::kTaskSendExpungedFiles && code <= T::kTaskSendResourcePending) {
        if (code != T::kTaskSendAddedReferences && code != T::kTaskSendChangedReferences)
          (void)send_increment_progress();
        (void)StopIdling();
        // True means a request is out, so the step stays in front and runs again after the
        // completion. False means this step has nothing left, and as no completion will follow,
        // idling is started here.
        if (!_do_send_change()) {
          m_tasks.pop_front();
          StartIdling();
        } else {
          // Once changes went out a new run follows this one; its own feed fetch replaces
          // this run's.
          if (m_tasks.back().code == T::kTaskActivityFeed) m_tasks.pop_back();
          // The current send step is still queued, so the queue is not empty after the removal
          // above. The test keeps each further sent change from adding another run.
          if (m_tasks.back().code != T::kTaskStartRun) m_tasks.push_back({T::kTaskStartRun});
        }
      }
      break;
  }
}

void CSyncController::_do_finish_sync() {
  // The timer for the next periodic run was removed in `_do_begin_sync` and is set again here,
  // also after a run that failed.
  if (_is_periodic_sync_enabled()) Controller::InstallIdleTimer(this, kPeriodicSeconds);
  _post_conflict_autogroup(true);
  (void)_index_records();
  (void)send_end_progress();
  // The queue can still hold steps when the library is closing. Idling must stop as well, or the
  // next turn would find the queue empty and end the run a second time.
  m_tasks.clear();
  m_chunks.clear();
  (void)StopIdling();
  // Set before the finished message goes out, because `_post_sync_task` wakes the cycle just when
  // this is true. A sync asked for in answer to that message would otherwise be queued and left
  // waiting.
  m_bIdle = true;
  (void)send_sync_complete();
}

// Replaces whatever was queued with the steps for the given kind of run: receive group sets, then
// groups, then references, store the USNs, send, and fetch the feed. A run with nothing new skips
// the receiving part.
bool CSyncController::_do_add_tasks(SyncType type) {
  using T = SyncTask;
  m_syncType = type;
  m_heldUsn = -1;
  m_tasks.clear();
  if (type != kSyncTypeNothingNew) {
    m_tasks.push_back({T::kTaskFetchGroupSets});
    // Sets up the first fetch only. The starting points for groups and references are set in
    // `_do_execute_task` when the kind before them is done.
    _init_get_filtered_sync_chunk(type == kSyncTypeIncremental ? m_pUsnContainer->GetUSN(L"17")
                                                               : 0);
    m_tasks.push_back({T::kTaskFetchGroups});
    m_tasks.push_back({T::kTaskFetchReferences});
    m_tasks.push_back({T::kTaskStoreUSNs});
  }
  // A count of -1, when tracking cannot be reached, also means no send steps. The loop depends on
  // the send codes being consecutive numbers in the order in which they have to run.
  if (_count_local_changes(true) > 0 && !siteSwitch(CSitePrefs::eSyncReceiveOnly))
    for (std::int32_t code = T::kTaskBeginSend; code <= T::kTaskSendResourcePending; ++code)
      m_tasks.push_back({code});
  (void)_init_get_activity_feed();
  // The feed step is queued for every kind of run, so the queue is not empty at the end and the
  // result is true.
  m_tasks.push_back({T::kTaskActivityFeed});
  return !m_tasks.empty();
}

// Adds the send steps to a run already under way. The result is false just when this site is set
// to receive only; it is true both when the steps are added and when some are already waiting.
bool CSyncController::_queue_send_tasks() {
  using T = SyncTask;
  if (siteSwitch(CSitePrefs::eSyncReceiveOnly)) return false;
  for (const SyncTask& task : m_tasks)
    if (task.code >= T::kTaskBeginSend && task.code <= T::kTaskSendResourcePending) return true;
  // Before the feed fetch, which ends the run.
  auto at = m_tasks.end();
  if (!m_tasks.empty() && m_tasks.back().code == T::kTaskActivityFeed) --at;
  std::vector<SyncTask> sends;
  for (std::int32_t code = T::kTaskBeginSend; code <= T::kTaskSendResourcePending; ++code)
    sends.push_back({code});
  // Goes in as one block, which keeps the steps in their numeric order and needs the position just
  // once.
  m_tasks.insert(at, sends.begin(), sends.end());
  return true;
}

// A high USN of -1 means no chunk of this kind has been fetched yet. After that, 40 of 100 asks
// for more, while 100 of 100 or a high USN of 0 ends the kind.
bool CSyncController::_should_get_filtered_sync_chunk() {
  const std::int64_t high = bagNumber(m_pDetails.get(), Transfer::akChunkHighUSN, -1);
  const std::int64_t count = bagNumber(m_pDetails.get(), Transfer::akUpdateCount, 0);
  return high == -1 || (high > 0 && high < count);
}

bool CSyncController::_should_get_activity_feed() {
  const std::int64_t high = bagNumber(m_pDetails.get(), Transfer::kHighUSN, -1);
  const std::int64_t count = bagNumber(m_pDetails.get(), Transfer::kActivityCount, -1);
  if (high == 0 && count == 0) return false;
  // A page that did not get beyond its own starting point ends the feed: after 150, a high USN of
  // 150 stops it. Without this test the same page would be requested again and again.
  if (m_feedAfter >= 0 && high <= m_feedAfter) return false;
  return high != m_pUsnContainer->GetUSN(L"17.1");
}

// ---- completions that steer the cycle ---------------------------------------------------

bool CSyncController::OnGetAccountInfoComplete() {
  m_tasks.push_back({SyncTask::kTaskBeginRun});
  return true;
}

// Chooses the kind of run, testing the most thorough one first. With a last sync at 500, a
// recovery limit of 550 gives a recovery run even if the full limit is 600; with a recovery limit
// of 400 the same library gets a full run. The site setting can force either one. What is left is
// told apart by the update count.
bool CSyncController::OnGetSyncStateComplete(std::int64_t fullSyncBefore,
                                             std::int64_t recoverySyncBefore,
                                             std::int64_t updateCount) {
  bool result = false;
  std::string last;
  CSitePrefs site;
  if (!send_get_database_property(kPropLastSyncTime, last)) {
    // Answer 2 to the backup question ends the run here, before a step is queued or a time
    // recorded. Any other answer goes on, including the 7 returned when there was nothing to ask
    // about.
    if (_save_compressed_backup() != 2 && _do_add_tasks(kSyncTypeFirst)) {
      (void)_update_client_time();
      result = true;
    }
  } else if (m_lastSyncTime < recoverySyncBefore ||
             site.Compare(CSitePrefs::eSyncType, L"recovery")) {
    (void)_repair_tracking_info();
    (void)_do_add_tasks(kSyncTypeRecovery);
  } else if (m_lastSyncTime < fullSyncBefore || site.Compare(CSitePrefs::eSyncType, L"full")) {
    (void)_repair_tracking_info();
    (void)_do_add_tasks(kSyncTypeFull);
  } else if (updateCount == m_pUsnContainer->GetUSN(L"17.1")) {
    (void)_update_client_time();
    (void)m_pDetails->SetInfo(Transfer::kUpdateCount, std::to_wstring(updateCount).c_str());
    (void)m_pUsnContainer->Update(m_pDetails.get());
    // The server has nothing to fetch, but local changes are still sent and the feed is still
    // fetched.
    result = _do_add_tasks(kSyncTypeNothingNew);
  } else {
    result = _do_add_tasks(kSyncTypeIncremental);
  }
  // The chunk loop measures its progress against this count and the step that stores the USNs
  // reads it later, so it has to be in the bag before the first queued step runs.
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kUpdateCount, std::to_wstring(updateCount).c_str()));
  (void)_set_readonly_team_library();
  return result;
}

bool CSyncController::OnGetFilteredSyncChunkComplete() {
  using T = SyncTask;
  const std::size_t n = m_chunks.size();
  const bool collecting = m_syncType == kSyncTypeFull || m_syncType == kSyncTypeRecovery;
  // A full or recovery run weighs the library against everything the server has of a
  // kind: it reconciles only after the last chunk, even when a chunk before it was empty.
  if (collecting && _should_get_filtered_sync_chunk()) return true;
  std::int64_t text = 0;
  if (!m_tasks.empty()) {
    const std::int32_t front = m_tasks.front().code;
    std::int32_t apply = -1, reconcile = -1;
    if (front == T::kTaskFetchGroupSets) {
      apply = T::kTaskApplyGroupSets;
      reconcile = T::kTaskReconcileGroupSets;
      text = IDS_SYNC_RETRIEVING_GROUPSETS;
    } else if (front == T::kTaskFetchGroups) {
      // Groups are applied in ascending order of their type number. The stable sort leaves groups
      // of the same type in the order the server sent them.
      std::stable_sort(m_chunks.begin(), m_chunks.end(),
                       [](const CGetRecordData& a, const CGetRecordData& b) {
                         return a.GetGroupType() < b.GetGroupType();
                       });
      apply = T::kTaskApplyGroups;
      reconcile = T::kTaskReconcileGroups;
      text = IDS_SYNC_RETRIEVING_GROUPS;
    } else if (front == T::kTaskFetchReferences) {
      apply = T::kTaskApplyReferences;
      reconcile = T::kTaskReconcileReferences;
      text = IDS_SYNC_RETRIEVING_REFERENCES;
    }
    if (apply >= 0) {
      // The steps are pushed in reverse: reconcile ends up in front of apply, and both in front of
      // the fetch step, which stays queued. A full run thus goes from fetch to reconcile, apply,
      // fetch, and the last fetch finds nothing more and moves on to the next kind.
      m_tasks.push_front({apply});
      if (collecting) m_tasks.push_front({reconcile});
    }
  }
  if (text) (void)send_begin_progress(0, static_cast<std::int64_t>(n), text);
  return true;
}

// Counterpart of the `StopIdling` calls in `_do_execute_task`. Without it the queue would stand
// still after a successful request.
void CSyncController::OnTaskComplete() {
  StartIdling();
}

bool CSyncController::OnTaskError(Transfer::error code) {
  switch (code) {
    case 1:
      // Error 1 is answered by starting over as a recovery run. If it comes up during a recovery
      // run it is shown and the run ends, which keeps the two from repeating forever.
      if (m_syncType != kSyncTypeRecovery) {
        (void)_do_add_tasks(kSyncTypeRecovery);
        break;
      }
      (void)_display_error(code);
      m_tasks.clear();
      break;
    case 8:
      // The failed step has already left the queue; signing up queues the start of the run again
      // if it succeeds.
      m_tasks.push_back({SyncTask::kTaskSignUp});
      break;
    case 11:
      // If the user agrees to give up the local changes, the remaining steps go on; otherwise the
      // run ends.
      if (!_revert_local_changes()) m_tasks.clear();
      break;
    case Transfer::errCancelled:
      m_tasks.clear();
      break;
    default:
      (void)_display_error(code);
      m_tasks.clear();
      break;
  }
  // Needed after a cleared queue too: the next turn finds it empty and `_do_finish_sync` closes
  // the progress and reports the end.
  StartIdling();
  return true;
}

// ---- small steps -------------------------------------------------------------------------

std::int32_t CSyncController::_save_compressed_backup() {
  DatabasePtr db;
  // An unavailable or empty library has nothing to back up, and 7 lets `OnGetSyncStateComplete`
  // carry on. A question that could not be shown gives the same answer.
  if (!send_get_user_database(db) || db->GetRecordCount() < 1) return 7;
  std::int32_t answer = 7;
  if (!DisplayMessage(IDS_SYNC_COMPRESS_LIBRARY, answer, 3)) return 7;
  if (answer == 6) (void)send(Controller::WindowMsg::kCompressLibraryForSync, nullptr);
  return answer;
}

// Takes the time from the bag and not from this computer's clock, because `OnGetSyncStateComplete`
// compares it with limits the server sends. If the bag has no time the old one stays, and the
// result is still true.
bool CSyncController::_update_client_time() {
  std::string now;
  if (Transfer::GetString(*m_pDetails, Transfer::akSyncCurrentTime, now) == Transfer::errNone &&
      !now.empty()) {
    m_lastSyncTime = cycleNumber(now, m_lastSyncTime);
    (void)send_set_database_property(kPropLastSyncTime, now);
  }
  return true;
}

bool CSyncController::_repair_tracking_info() {
  SyncPtr sync;
  return get_database_sync(sync) && sync->RepairTrackingInfo() == 0;
}

bool CSyncController::_set_readonly_team_library() {
  if (!send_library_is_shared()) return false;
  DatabasePtr db;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (!ext || !send_get_user_database(db)) return false;
  std::int64_t readOnly = 0;
  if (m_pDetails->GetInfo(Transfer::kReadOnly, readOnly) != Transfer::errNone) return false;
  // The engine has no switch for it; the library window asks the bag.
  return true;
}

bool CSyncController::_revert_local_changes() {
  std::int32_t answer = 0;
  if (!DisplayWarning(IDS_SYNC_ACCESS_DENIED, answer, 4) || answer != 6) return false;
  // The expunge calls below share `usn` and may change it; the comparison with `before` shows
  // whether the stored USN has to be moved.
  const std::uint64_t before = static_cast<std::uint64_t>(m_pUsnContainer->GetUSN(L"17.1"));
  std::uint64_t usn = before;
  for (std::uint32_t kind : {Sync::kItemReference, Sync::kItemGroup, Sync::kItemGroupSet})
    for (SyncItemsStatus state : {kItemsNew, kItemsChanged, kItemsExpunged})
      (void)_expunge_desktop_items(state, kind, usn);
  if (usn != before) {
    // One less than the USN found, so that the item with that very number is fetched again: 85
    // stores 84, and an incremental run asks for what comes after 84. The value is unsigned, so 0
    // must not be reduced.
    const std::uint64_t back = usn == 0 ? 0 : usn - 1;
    Transfer::ThrowOnError(
        m_pDetails->SetInfo(Transfer::kUpdateCount, std::to_wstring(back).c_str()));
    (void)m_pUsnContainer->Update(m_pDetails.get());
  }
  return true;
}

// ---- the run -----------------------------------------------------------------------------

void CSyncController::_do_sync() {
  try {
    // While this is false `_post_sync_task` only queues a run and does not wake the cycle.
    // `_do_finish_sync` sets it back.
    m_bIdle = false;
    m_pGroupSetCursor = nullptr;
    m_pCreatesInFlight = nullptr;
    // The sign-in data is copied from the preferences at the start of each run, so a change made
    // between two runs takes effect.
    Transfer::ThrowOnError(m_pDetails->SetInfo(
        Transfer::kUser, static_cast<const wchar_t*>(Common::Preferences::strSyncUserName)));
    Transfer::ThrowOnError(m_pDetails->SetInfo(
        Transfer::kPassword, static_cast<const wchar_t*>(Common::Preferences::strSyncPassword)));
    m_tasks.push_back({SyncTask::kTaskGetAccountInfo});
    StartIdling();
  } catch (Transfer::error code) {
    (void)_display_error(code);
  } catch (...) {
    (void)_display_error(Transfer::errBadValue);
  }
}

void CSyncController::_do_begin_sync() {
  // Returning without queueing anything is enough to give up: if no other step waits, the next
  // idle turn ends the run.
  if (!_is_safe_to_sync()) return;
  Controller::RemoveIdleTimer(this);
  _register_status_error(2, nullptr);
  m_tasks.push_back({SyncTask::kTaskGetSyncState});
  // In seconds, from the local clock. It is the moment against which `_local_change_age` measures
  // the local changes in a conflict.
  m_syncStartTime = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
}

bool CSyncController::_get_sync_user(std::string& user) {
  return Transfer::GetString(*m_pDetails, Transfer::akUID, user) == Transfer::errNone &&
         !user.empty();
}

// Compares the signed-in account with the one recorded in the library: 1 when none has been
// recorded, 2 when the record is empty, 3 for the same account, 4 for a different one, and 0 when
// it cannot be found out. `_is_safe_to_sync` acts on these numbers.
std::int32_t CSyncController::_is_expected_sync_user(const std::string& user) {
  try {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    DatabasePtr db;
    if (!ext || !send_get_user_database(db)) return 0;
    Ovalith::CBasePtr<HVServices::IString> value;
    const HVServices::HVResult rc = ext->GetDatabaseProperty(db.get(), kPropSyncUser, value.Out());
    if (rc == 23008) return 1;
    if (rc != 0) return 0;
    const std::string stored = value ? value->c_str() : "";
    if (stored.empty()) return 2;
    return stored == user ? 3 : 4;
  } catch (...) {
    return 0;
  }
}

bool CSyncController::_is_safe_to_sync() {
  // A shared library skips the account check below, so no account is recorded in it here.
  if (send_library_is_shared()) return true;
  std::string user;
  if (!send_library_is_sync_database() || !_get_sync_user(user)) return false;
  std::int32_t answer = 0;
  // Records the account in the library. If that fails the user is told and the run does not start,
  // since the next run could not tell whose data the library holds.
  const auto bind = [&] {
    if (send_set_database_property(kPropSyncUser, user)) return true;
    (void)DisplayError(IDS_SYNC_UID_LINK_ERROR, answer, 0);
    return false;
  };
  switch (_is_expected_sync_user(user)) {
    case 1: {
      std::string last;
      // A last sync time without a recorded account means there is sync state of unknown origin.
      // It is cleared before the library is tied to this account.
      if (send_get_database_property(kPropLastSyncTime, last) && !_purge_all_sync_state()) {
        (void)DisplayError(IDS_SYNC_UID_LINK_ERROR, answer, 0);
        return false;
      }
      return bind();
    }
    case 2:
      (void)DisplayError(IDS_SYNC_UID_MISSING_INFO, answer, 0);
      return false;
    case 3:
      return true;
    case 4:
      if (!DisplayWarning(IDS_SYNC_UID_FORGET_ACCOUNT, answer, 1) || answer != 1) return false;
      // The old state goes before the new account is recorded. Should the purge fail, the library
      // still names the old account and the question comes up again at the next run.
      if (!_purge_all_sync_state()) {
        (void)DisplayError(IDS_SYNC_UID_LINK_ERROR, answer, 0);
        return false;
      }
      return bind();
    default:
      (void)DisplayError(IDS_SYNC_UID_GENERIC_ERROR, answer, 0);
      return false;
  }
}

// Stops at the first part that fails and returns false, so some parts may already be cleared by
// then. The callers refuse the run in that case.
bool CSyncController::_purge_all_sync_state() {
  if (!send_set_database_property(kPropLastSyncTime, "")) return false;
  if (!send_set_database_property(kPropReferencesUSN, "")) return false;
  if (!m_pUsnContainer->Clear()) return false;
  // The items of another account's creates are nothing of this one's.
  (void)send_set_database_property(Controller::DatabaseProperty::kSyncCreatesInFlight, "");
  m_pCreatesInFlight = nullptr;
  // Read again because the properties were just emptied, and values loaded from them earlier would
  // be out of date.
  _read_database_properties();
  SyncPtr sync;
  return get_database_sync(sync) && sync->PurgeTracking() == 0;
}

bool CSyncController::_make_this_the_sync_library() {
  DatabasePtr db;
  std::string path, id;
  if (!send_get_user_database(db) || !get_library_path(path)) return false;
  (void)send_get_database_property(kPropLibraryID, id);
  // A shared library does not replace the path and ID of the user's own sync library in the
  // preferences. The status groups are refreshed for both.
  if (!send_library_is_shared()) {
    Common::Preferences::strSyncLibraryPath = pf::utf8ToWideReplacing(path).c_str();
    Common::Preferences::strSyncLibraryID = pf::utf8ToWideReplacing(id).c_str();
  }
  _post_conflict_autogroup(false);
  _update_status_autogroup();
  return true;
}

// The code selects what is recorded: 1 sets the last error text, 2 clears it, 3 resets the limit
// code, and the listed numbers from 10001 on are stored as the limit code. Any other code changes
// no preference but still refreshes the status group.
void CSyncController::_register_status_error(long code, const wchar_t* text) {
  switch (code) {
    case 1:
      Common::Preferences::strSyncLastError = (text && *text) ? text : L"Low Memory";
      break;
    case 2:
      Common::Preferences::strSyncLastError = L"";
      break;
    case 3:
      Common::Preferences::nSyncFatalLimitCode = 0;
      break;
    case 10001:
    case 10002:
    case 10003:
    case 10005:
      Common::Preferences::nSyncFatalLimitCode = static_cast<std::int32_t>(code);
      break;
    default:
      break;
  }
  _update_status_autogroup();
}

// Returns -1 when tracking cannot be reached, which callers must not take for a number of changes.
// Otherwise it adds up items of every kind in the four states after bringing the tracking up to
// date.
long CSyncController::_count_local_changes(bool full) {
  SyncPtr sync;
  if (!get_database_sync(sync)) return -1;
  (void)sync->RefreshChanges(full);
  long count = 0;
  for (SyncItemsStatus state : {kItemsChanged, kItemsExpunged, kItemsNew, kItemsResourcePending}) {
    CursorPtr cursor;
    if (_get_sync_items(state, Sync::kItemAll, cursor))
      count += static_cast<long>(cursor->GetCount());
  }
  // Copies of lost creates still to be expunged on the service.
  for (std::uint32_t kind : {Sync::kItemReference, Sync::kItemGroup})
    count += static_cast<long>(_creates_in_flight().Expunges(kind).size());
  return count;
}

// Prepares a series of chunks that starts after the given USN; 0 asks for everything. The -1 marks
// that no chunk has come yet, so `_should_get_filtered_sync_chunk` lets the first request through.
void CSyncController::_init_get_filtered_sync_chunk(std::int64_t usn) {
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akAfterUSN, std::to_string(usn).c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kChunkHighUSN, L"-1"));
}

// Asks for one kind at a time: one of the three include flags is set and the others are cleared,
// since the bag keeps the values of the request before.
void CSyncController::_get_filtered_sync_chunk(SyncChunkType kind) {
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kSyncChunks, static_cast<void*>(&m_chunks)));
  const auto flag = [](bool on) { return on ? L"1" : L"0"; };
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kIncludeReferences, flag(kind == kChunkReference)));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kIncludeGroups, flag(kind == kChunkGroup)));
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kIncludeGroupSets, flag(kind == kChunkGroupSet)));
  // Only a first run leaves expunged items out; the other kinds of run need them to remove what
  // was deleted on the server.
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kExcludeExpungedItems, flag(m_syncType == kSyncTypeFirst)));
  m_pSyncTask->DoGetFilteredSyncChunk(m_pDetails.get());
}

bool CSyncController::_refresh_library() {
  return true;
}

bool CSyncController::_index_records() {
  if (!m_pReceivedRecords || m_pReceivedRecords->GetCount() < 1) return false;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  DatabasePtr db;
  if (!ext || !send_get_user_database(db)) return false;
  if (ext->UpdatePDFTextCache(db.get(), m_pReceivedRecords.get(), true) != 0) return false;
  // The list is emptied after the text cache has been updated. When the update fails the records
  // stay in the list for a later attempt.
  return m_pReceivedRecords->RemoveAll() == 0;
}

// Asks for a run. During a run it is queued behind the remaining steps, and a second request finds
// the first at the end of the queue and adds nothing. Idling is started just when no run is
// active, so a step waiting for the server is not disturbed.
void CSyncController::_post_sync_task() {
  if (m_tasks.empty() || m_tasks.back().code != SyncTask::kTaskStartRun)
    m_tasks.push_back({SyncTask::kTaskStartRun});
  if (m_bIdle) StartIdling();
}

std::int64_t CSyncController::send_sync_complete() {
  Controller::ParameterVector v{5, 1};
  return send(BusMsg::kSyncFinished, &v);
}

bool CSyncController::send_refresh_shared_groups() {
  Controller::ParameterVector v{9, Controller::Wire::Word(&m_sharedGroups)};
  return send(BusMsg::kPostToAutoGroups, &v) != 0;
}
