/*
 * Runs a library sync as a queue of steps that the application's idle turns work off from the
 * front. A step either finishes within its turn or stops the idling and starts a service call,
 * whose end comes back through OnTaskComplete or OnTaskError and lets the turns go on. The
 * server's sync state decides which steps are queued: fetching and applying by kind, recording the
 * USNs, sending local changes, then the activity feed. The queue, the bag of call parameters and
 * the fetched items live in the shared SyncSession, so the order of pushes and pops is what steers
 * the run.
 */
#include "app/library/controllers/sync/SyncCycle.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <utility>

#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/ControllerTimerTask.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Idle/CIdleTask.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncAccountState.h"
#include "app/library/controllers/sync/SyncActivityFeed.h"
#include "app/library/controllers/sync/SyncConflicts.h"
#include "app/library/controllers/sync/SyncGroups.h"
#include "app/library/controllers/sync/SyncInFlight.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/library/controllers/sync/SyncReceiver.h"
#include "app/library/controllers/sync/SyncSender.h"
#include "app/library/controllers/sync/SyncTexts.h"
#include "app/sync/Sync/SyncFaults.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/sync/SyncUsnContainer.h"
#include "formats/transfer/ITransferDetailsImp.h"
#include "formats/webcall/error/CSoapException.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace {

using Sync = Refloom::IDatabaseSync;
using S = SyncSession;

// The end of a run as the bus hears it: its kind and that it ended.
constexpr std::int64_t kRunEndKind = 5;
constexpr std::int64_t kRunEnded = 1;

// Reads leading digits only: "12abc" gives 12, while empty text, text that starts with no number
// and a value too large for 64 bits give the fallback.
std::int64_t cycleNumber(const std::string& text, std::int64_t fallback) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && !text.empty() ? value : fallback;
}

// A null bag, a key that cannot be read and text without a number all end in the same fallback, so
// callers choose one that means "not known yet", such as -1 for the chunk's high USN.
std::int64_t cycleBagNumber(Transfer::ITransferDetails* bag, const char* key,
                            std::int64_t fallback) {
  std::string text;
  if (!bag || Transfer::GetString(*bag, key, text) != Transfer::errNone) return fallback;
  return cycleNumber(text, fallback);
}

// The process's steady clock, as the calls of a run read the run's end from the bag.
std::int64_t cycleSteadyMilliseconds() {
  // Being steady, this clock is not moved by changes to the system time, so a run's end neither
  // jumps closer nor recedes. Its values mean something only within this process.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What a fetch step fetches, and what follows it.
struct CycleFetch {
  std::int32_t step;
  SyncChunkType kind;
  std::int32_t apply;
  // Queued only in full and recovery runs, in front of the apply step.
  std::int32_t reconcile;
  std::int64_t title;
};

// One row for each kind, found by its fetch step. A new kind needs its row here, because fetch
// uses the row it looks up without testing for null.
constexpr CycleFetch kCycleFetches[] = {
    {S::kStepFetchGroupSets, kChunkGroupSet, S::kStepApplyGroupSets, S::kStepReconcileGroupSets,
     SyncText::kRetrievingGroupSets},
    {S::kStepFetchGroups, kChunkGroup, S::kStepApplyGroups, S::kStepReconcileGroups,
     SyncText::kRetrievingGroups},
    {S::kStepFetchReferences, kChunkReference, S::kStepApplyReferences, S::kStepReconcileReferences,
     SyncText::kRetrievingReferences},
};

// Null for a step that fetches no chunks; onChunk relies on that to leave the queue alone when the
// front step is something else.
const CycleFetch* cycleFetchOf(std::int32_t step) {
  for (const CycleFetch& fetch : kCycleFetches)
    if (fetch.step == step) return &fetch;
  return nullptr;
}

}  // namespace

// The next chunk of the kind being fetched: its own bag and queue while its call is under
// way, then its items or its failure until the fetch step takes them.
struct SyncCycle::ChunkAhead {
  // What the call's thread reads and its reply's reader writes. The call holds it too: one
  // let go while its reply is already on its way to the main thread still writes into its
  // own memory.
  struct Request {
    Ovalith::CBasePtr<Transfer::ITransferDetails> bag;
    std::deque<CGetRecordData> chunks;
  };
  // The fetch step compares this with the kind it needs and drops a chunk of another kind.
  SyncChunkType kind = kChunkReference;
  std::shared_ptr<Request> request = std::make_shared<Request>();
  // Kept so that dropAhead can close the connection of a request that is still running.
  SyncServerPtr server;
  // Set, like failure, by the reply's callbacks. While neither is set the request counts as under
  // way.
  bool arrived = false;
  std::optional<CSoapException> failure;
  // The fetch step waits for it: its end is the step's.
  bool awaited = false;
};

SyncCycle::SyncCycle(Parts parts, CIdleTask& idle, Controller::CBaseController* timerOwner)
    : m_parts(parts), m_idle(idle), m_timerOwner(timerOwner) {}

// A step that waits for a call stops the idle turns first, otherwise the next turn would run the
// queue's front again while the call is out. OnTaskComplete and OnTaskError start them again.
void SyncCycle::stopIdling() {
  (void)m_idle.StopIdling();
}

void SyncCycle::startIdling() {
  m_idle.StartIdling();
}

// Steps that wait for a single answer pass a maximum of 0, having no number of items to count
// towards; onChunk and the begin-send step pass a real count.
std::int64_t SyncCycle::progress(std::int64_t maximum, std::int64_t title) {
  return m_parts.library.Controller().send_begin_progress(0, maximum, title);
}

void SyncCycle::InstallTimer() {
  if (m_parts.account.IsPeriodicSyncEnabled())
    Controller::InstallIdleTimer(m_timerOwner, kPeriodicSeconds);
}

// ---- the idle turn ---------------------------------------------------------------------------

void SyncCycle::Turn() {
  SyncSession& session = m_parts.session;
  // A turn that arrives while another is still running returns at once, so a step is never entered
  // twice. The flag is cleared after the catch, so a step that throws does not block later turns.
  if (session.inIdleTurn) return;
  session.inIdleTurn = true;
  try {
    if (session.steps.empty() || session.closing)
      finish();
    else if (overdue())
      (void)OnTaskError(OZWebSync::TranslateSoapException(
          CSoapException(
              SoapError::kRunTooLong, "",
              std::to_string(static_cast<long long>(SyncTransportOptions::Current().runSeconds))
                  .c_str()),
          session.Bag()));
    else
      execute(session.steps.front());
  } catch (...) {
    // The step failed before its call went out: the next turn takes the queue from here.
    Common::LogCaught();
  }
  session.inIdleTurn = false;
}

// Looked at between steps, at the start of a turn. A missing end, or one of 0, means the run has
// no limit.
bool SyncCycle::overdue() const {
  const SyncSession& session = m_parts.session;
  // The next run, queued behind this one, gets its own time.
  if (session.steps.empty() || session.steps.front() == S::kStepStartRun) return false;
  std::int64_t ends = 0;
  if (session.Bag()->GetInfo(Transfer::kSyncRunEnds, ends) != Transfer::errNone || ends <= 0)
    return false;
  return cycleSteadyMilliseconds() >= ends;
}

// Steps that are done in one go are popped before they act, so what they push lands in a queue
// that no longer holds them. Steps that repeat, such as fetching, applying and sending, stay at
// the front until they report that nothing is left.
void SyncCycle::execute(std::int32_t step) {
  SyncSession& session = m_parts.session;
  CLibraryCoreController& controller = m_parts.library.Controller();
  switch (step) {
    case S::kStepStartRun:
      session.steps.pop_front();
      StartRun();
      break;
    case S::kStepGetAccountInfo:
      session.steps.pop_front();
      stopIdling();
      // The next step is queued only when the answer arrives. If the call fails, OnTaskError
      // decides what the queue holds instead.
      session.Call(OZWebSync::kGetAccountInfo, [this](Transfer::ITransferDetails*) {
        m_parts.session.steps.push_back(S::kStepBeginRun);
        return true;
      });
      (void)progress(0, SyncText::kAuthorizing);
      break;
    case S::kStepSignUp:
      session.steps.pop_front();
      // When the sign-up is declined nothing is queued, and a turn that finds the queue empty ends
      // the run.
      if (SyncAccountState::Dialogs::Current().do_activation_signup(true, session.Bag()))
        session.steps.push_back(S::kStepBeginRun);
      break;
    case S::kStepBeginRun:
      session.steps.pop_front();
      beginRun();
      break;
    case S::kStepGetSyncState:
      session.steps.pop_front();
      stopIdling();
      session.Call(OZWebSync::kGetSyncState, [this](Transfer::ITransferDetails* d) {
        onSyncState(SyncResults::ReadState(d));
        return true;
      });
      (void)progress(0, SyncText::kRetrievingAccountInfo);
      break;
    case S::kStepFetchGroupSets:
    case S::kStepFetchGroups:
    case S::kStepFetchReferences:
      fetch(step);
      break;
    case S::kStepReconcileGroupSets:
      session.steps.pop_front();
      m_parts.receiver.Reconcile(Sync::kItemGroupSet);
      break;
    case S::kStepReconcileGroups:
      session.steps.pop_front();
      m_parts.receiver.Reconcile(Sync::kItemGroup);
      break;
    case S::kStepReconcileReferences:
      session.steps.pop_front();
      m_parts.receiver.Reconcile(Sync::kItemReference | Sync::kItemFigure | Sync::kItemFile);
      break;
    case S::kStepApplyGroupSets:
    case S::kStepApplyGroups:
    case S::kStepApplyReferences:
      (void)controller.send_increment_progress();
      // The step leaves when no item is left, unless applying put a step in front.
      if (!m_parts.receiver.ApplyNext() && !session.steps.empty() && session.steps.front() == step)
        session.steps.pop_front();
      break;
    case S::kStepFetchResources:
      // One file, figure or comment of the front reference at a time; after the last the
      // reference leaves the queue with its USN recorded.
      stopIdling();
      if (!m_parts.receiver.FetchNextResource(false)) {
        session.steps.pop_front();
        startIdling();
      }
      break;
    case S::kStepStoreUSNs:
      session.steps.pop_front();
      storeUsns();
      break;
    case S::kStepBeginSend:
      session.steps.pop_front();
      (void)progress(m_parts.sender.CountLocalChanges(false), SyncText::kSendingUpdates);
      break;
    case S::kStepActivityFeed:
      stopIdling();
      // The step stays in front while there is something to fetch, so it is asked again after each
      // answer and leaves once ShouldFetch says no.
      if (m_parts.feed.ShouldFetch()) {
        (void)m_parts.feed.Fetch();
        (void)progress(0, SyncText::kRetrievingAccountInfo);
      } else {
        session.steps.pop_front();
        startIdling();
      }
      break;
    default:
      if (S::IsSendStep(step) && step != S::kStepBeginSend) send(step);
      break;
  }
}

// Entered once for each chunk of a kind. While chunks remain it obtains one and stays queued;
// onChunk puts the apply step in front of it, so it comes round again after those items are
// applied. When the kind is exhausted it leaves and sets the starting USN for the following kind.
void SyncCycle::fetch(std::int32_t step) {
  SyncSession& session = m_parts.session;
  const CycleFetch* fetch = cycleFetchOf(step);
  stopIdling();
  if (shouldFetchChunk()) {
    if (m_ahead && m_ahead->kind == fetch->kind) {
      (void)progress(0, fetch->title);
      // A chunk that is already here, or has already failed, is handled now. Otherwise the request
      // is marked as awaited, and its callback calls takeAhead when it ends.
      if (m_ahead->arrived || m_ahead->failure)
        takeAhead();
      else
        m_ahead->awaited = true;
      return;
    }
    dropAhead();
    getChunk(fetch->kind);
    (void)progress(0, fetch->title);
    return;
  }
  dropAhead();
  session.steps.pop_front();
  // The next kind's chunks begin where the library left that kind.
  const bool incremental = session.type == S::kSyncTypeIncremental;
  if (step == S::kStepFetchGroupSets)
    initChunk(incremental ? session.Usns().GetUSN(SyncUsnContainer::kGroups) : 0);
  else if (step == S::kStepFetchGroups)
    initChunk(incremental ? session.Usns().GetUSN(SyncUsnContainer::kReferences) : 0);
  startIdling();
}

// One call to Send for each turn, with the step left in the queue until Send returns false. The
// added and changed references steps do not advance the progress here.
void SyncCycle::send(std::int32_t step) {
  SyncSession& session = m_parts.session;
  if (step != S::kStepSendAddedReferences && step != S::kStepSendChangedReferences)
    (void)m_parts.library.Controller().send_increment_progress();
  stopIdling();
  if (!m_parts.sender.Send(step)) {
    session.steps.pop_front();
    // Answers written after their call had ended, and not recorded: the step failed.
    if (m_parts.sender.TakeFailedAnswers())
      (void)OnTaskError(Transfer::errSync);
    else
      startIdling();
    return;
  }
  // Once changes went out a new run follows this one; its own feed fetch replaces this
  // run's.
  if (session.steps.back() == S::kStepActivityFeed) session.steps.pop_back();
  // With a send step in front and the feed at the end, the queue {send, feed} becomes {send, start
  // run}. The test on the last step keeps later sends from queueing a second run.
  if (session.steps.back() != S::kStepStartRun) session.steps.push_back(S::kStepStartRun);
}

// A held USN of 0 or more caps what is recorded: held at 40 with an update count of 55, 40 is
// stored, so the next incremental run begins there. At -1, the value addSteps sets, the bag's own
// count is used.
void SyncCycle::storeUsns() {
  SyncSession& session = m_parts.session;
  if (session.heldUsn >= 0)
    (void)session.Usns().Update(
        std::min(session.heldUsn, cycleBagNumber(session.Bag(), Transfer::akUpdateCount, 0)));
  else
    (void)session.Usns().Update(session.Bag());
  (void)m_parts.account.UpdateClientTime();
}

// Reached when the queue is empty or the session is closing. What the sender has ahead is settled
// and the received references are indexed before the queue and chunks are cleared. Marking the
// session idle lets PostRun start the turns again, and the bus message goes last, when the state
// is already reset.
void SyncCycle::finish() {
  SyncSession& session = m_parts.session;
  CLibraryCoreController& controller = m_parts.library.Controller();
  InstallTimer();
  dropAhead();
  m_parts.sender.SettleAhead();
  m_parts.conflicts.PostGroup(true);
  (void)indexRecords();
  (void)controller.send_end_progress();
  session.steps.clear();
  session.chunks.clear();
  // Calls made outside a run have no run's end.
  (void)session.Bag()->SetInfo(Transfer::kSyncRunEnds, std::int64_t{0});
  stopIdling();
  session.ForgetConnection();
  session.idle = true;
  Controller::ParameterVector v{kRunEndKind, kRunEnded};
  (void)m_parts.library.Send(Controller::BusMsg::kSyncFinished, &v);
}

// Replaces the whole queue, so it also serves to restart a run as another type. The USNs are
// stored only after the three fetch steps, so a run that breaks off earlier does not record items
// it has not received. Local changes are sent after that. The feed step is added for each type,
// which is why the result is true even when there is nothing new.
bool SyncCycle::addSteps(SyncSession::SyncType type) {
  SyncSession& session = m_parts.session;
  session.type = type;
  session.heldUsn = -1;
  session.steps.clear();
  dropAhead();
  if (type != S::kSyncTypeNothingNew) {
    session.steps.push_back(S::kStepFetchGroupSets);
    // Only an incremental run starts from the USN the library has stored; first, full and recovery
    // runs start from 0 and get everything. The two later kinds are set up by fetch in the same
    // way.
    initChunk(type == S::kSyncTypeIncremental ? session.Usns().GetUSN(SyncUsnContainer::kGroupSets)
                                              : 0);
    session.steps.push_back(S::kStepFetchGroups);
    session.steps.push_back(S::kStepFetchReferences);
    session.steps.push_back(S::kStepStoreUSNs);
  }
  if (m_parts.sender.HasLocalChanges() && !SyncSession::ReceivesOnly())
    for (std::int32_t step = S::kStepBeginSend; step <= S::kStepSendResourcePending; ++step)
      session.steps.push_back(step);
  (void)m_parts.feed.Begin();
  session.steps.push_back(S::kStepActivityFeed);
  return !session.steps.empty();
}

// A high USN of -1 means no chunk of this kind has been read yet, so one is fetched. After that,
// more remain while it is above 0 and below the update count: with a count of 250, a high of 100
// asks again, while 250 ends the kind. A high of 0 also ends it.
bool SyncCycle::shouldFetchChunk() const {
  Transfer::ITransferDetails* bag = m_parts.session.Bag();
  const std::int64_t high = cycleBagNumber(bag, Transfer::akChunkHighUSN, -1);
  const std::int64_t count = cycleBagNumber(bag, Transfer::akUpdateCount, 0);
  return high == -1 || (high > 0 && high < count);
}

// Must run before each kind is fetched. Without the reset to -1, the high USN left by the previous
// kind would make shouldFetchChunk skip this one.
void SyncCycle::initChunk(std::int64_t usn) {
  Transfer::ITransferDetails* bag = m_parts.session.Bag();
  Transfer::ThrowOnError(bag->SetInfo(Transfer::akAfterUSN, std::to_string(usn).c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kChunkHighUSN, L"-1"));
}

void SyncCycle::getChunk(SyncChunkType kind) {
  SyncSession& session = m_parts.session;
  Transfer::ITransferDetails* bag = session.Bag();
  // The bag carries a bare pointer to the session's queue, so that queue must outlive the call.
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kSyncChunks, static_cast<void*>(&session.chunks)));
  const auto flag = [](bool on) { return on ? L"1" : L"0"; };
  // Exactly one of the three flags is on, so a chunk holds a single kind and can go to that kind's
  // apply step.
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kIncludeReferences, flag(kind == kChunkReference)));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kIncludeGroups, flag(kind == kChunkGroup)));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kIncludeGroupSets, flag(kind == kChunkGroupSet)));
  // A first run has nothing stored that a deletion could apply to, so it leaves expunged items
  // out; the other types ask for them.
  Transfer::ThrowOnError(
      bag->SetInfo(Transfer::kExcludeExpungedItems, flag(session.type == S::kSyncTypeFirst)));
  session.Call(OZWebSync::kGetFilteredSyncChunk, [this](Transfer::ITransferDetails* d) {
    if (!SyncResults::TakeChunk(d)) return false;
    onChunk();
    return true;
  });
}

// ---- completions that steer the run ----------------------------------------------------------

void SyncCycle::onSyncState(const SyncResults::State& state) {
  SyncSession& session = m_parts.session;
  std::string last;
  CSitePrefs site;
  if (!m_parts.library.Property(Controller::DatabaseProperty::kLastSyncTime, last)) {
    // Cancelling the backup question leaves the queue without steps, so the run ends; answering no
    // goes on without a backup.
    if (saveCompressedBackup() != SyncAlert::kAnswerCancel && addSteps(S::kSyncTypeFirst))
      (void)m_parts.account.UpdateClientTime();
  } else if (session.lastSyncTime < state.recoverySyncBefore ||
             site.Compare(CSitePrefs::eSyncType, L"recovery")) {
    SyncLibrary::SyncPtr sync;
    (void)(m_parts.library.Tracking(sync) && sync->RepairTrackingInfo() == 0);
    (void)addSteps(S::kSyncTypeRecovery);
  } else if (session.lastSyncTime < state.fullSyncBefore ||
             site.Compare(CSitePrefs::eSyncType, L"full")) {
    SyncLibrary::SyncPtr sync;
    (void)(m_parts.library.Tracking(sync) && sync->RepairTrackingInfo() == 0);
    (void)addSteps(S::kSyncTypeFull);
  } else if (state.updateCount == session.Usns().GetUSN(SyncUsnContainer::kGroups)) {
    (void)m_parts.account.UpdateClientTime();
    (void)session.Bag()->SetInfo(Transfer::kUpdateCount,
                                 std::to_wstring(state.updateCount).c_str());
    (void)session.Usns().Update(session.Bag());
    (void)addSteps(S::kSyncTypeNothingNew);
  } else {
    (void)addSteps(S::kSyncTypeIncremental);
  }
  // Set for each type of run, because shouldFetchChunk measures its progress against this count
  // and storeUsns records it.
  Transfer::ThrowOnError(
      session.Bag()->SetInfo(Transfer::kUpdateCount, std::to_wstring(state.updateCount).c_str()));
}

// Puts the work for the fetched items in front of the fetch step. For groups, an incremental run
// gives {apply, fetch, ...} and a full run {reconcile, apply, fetch, ...}, so reconciling sees the
// complete set before applying takes items from it.
void SyncCycle::onChunk() {
  SyncSession& session = m_parts.session;
  const std::size_t n = session.chunks.size();
  const bool collecting = session.type == S::kSyncTypeFull || session.type == S::kSyncTypeRecovery;
  // A full or recovery run weighs the library against everything the server has of a
  // kind: it reconciles only after the last chunk, even when a chunk before it was empty.
  if (collecting && shouldFetchChunk()) return;
  const CycleFetch* fetch = session.steps.empty() ? nullptr : cycleFetchOf(session.steps.front());
  if (!fetch) return;
  if (fetch->step == S::kStepFetchGroups)
    std::stable_sort(session.chunks.begin(), session.chunks.end(),
                     [](const CGetRecordData& a, const CGetRecordData& b) {
                       // Lower group types are applied first; the stable sort keeps the server's
                       // order within one type.
                       return a.GetGroupType() < b.GetGroupType();
                     });
  session.steps.push_front(fetch->apply);
  if (collecting) session.steps.push_front(fetch->reconcile);
  (void)progress(static_cast<std::int64_t>(n), fetch->title);
  // While the library applies these items the service makes the next chunk.
  if (!collecting && shouldFetchChunk()) fetchAhead(fetch->kind);
}

// Starts the next chunk's request without holding up the apply steps. Any failure to set it up
// just leaves m_ahead empty, and the fetch step then makes the call itself.
void SyncCycle::fetchAhead(SyncChunkType kind) {
  dropAhead();
  const auto* bag = dynamic_cast<const Transfer::ITransferDetailsImp*>(m_parts.session.Bag());
  if (!bag) return;  // the fetch step asks for it then
  auto ahead = std::make_shared<ChunkAhead>();
  ahead->kind = kind;
  // The request reads its bag on the call's thread while the library's steps go on with the
  // session's: it has a copy, and its items a queue, of its own.
  const std::shared_ptr<ChunkAhead::Request> request = ahead->request;
  request->bag = Ovalith::CBasePtr<Transfer::ITransferDetails>(bag->Copy());
  if (!request->bag ||
      request->bag->SetInfo(Transfer::kSyncChunks, static_cast<void*>(&request->chunks)) !=
          Transfer::errNone)
    return;
  std::weak_ptr<ChunkAhead> weak = ahead;
  ahead->server = m_parts.session.Task().RunAhead(
      OZWebSync::kGetFilteredSyncChunk, request->bag.get(),
      [this, weak, request] {
        (void)request;
        // The lock fails once dropAhead has let the chunk go, and the late reply is ignored. The
        // callbacks touch this object only after the lock succeeds. The captured request keeps the
        // bag and queue alive until then.
        const auto held = weak.lock();
        if (!held) return;
        held->arrived = true;
        if (held->awaited) takeAhead();
      },
      [this, weak, request](const CSoapException& failure) {
        (void)request;
        const auto held = weak.lock();
        if (!held) return;
        held->failure = failure;
        if (held->awaited) takeAhead();
      });
  // Without a server no request was started, so nothing may be left for the fetch step to wait on.
  if (ahead->server) m_ahead = std::move(ahead);
}

// Feeds a chunk fetched ahead into the session as if the fetch step had called for it. It takes
// the chunk out of m_ahead first, because onChunk may start the following request and store it
// there.
void SyncCycle::takeAhead() {
  const std::shared_ptr<ChunkAhead> ahead = std::exchange(m_ahead, nullptr);
  if (!ahead) return;
  SyncSession& session = m_parts.session;
  // As the call's own end would be, had the step made it now.
  if (ahead->failure) {
    // Stays the code when translating the failure itself throws.
    Transfer::error code = Transfer::errSync;
    try {
      code = OZWebSync::TranslateSoapException(*ahead->failure, session.Bag());
    } catch (...) {
      Common::LogCaught();
    }
    (void)OnTaskError(code);
    return;
  }
  bool taken = false;
  try {
    std::wstring high;
    if (Transfer::GetString(*ahead->request->bag, Transfer::kChunkHighUSN, high) ==
        Transfer::errNone) {
      // The reply went into the copied bag. Without carrying its high USN over, shouldFetchChunk
      // would still see the previous chunk's value and ask for the same range again.
      Transfer::ThrowOnError(session.Bag()->SetInfo(Transfer::kChunkHighUSN, high.c_str()));
      session.chunks.clear();
      session.chunks.swap(ahead->request->chunks);
      taken = SyncResults::TakeChunk(session.Bag());
      if (taken) onChunk();
    }
  } catch (...) {
    Common::LogCaught();
    taken = false;
  }
  if (taken)
    OnTaskComplete();
  else
    (void)OnTaskError(Transfer::errSync);
}

// Letting go of the chunk makes its callbacks do nothing; closing the connection also stops a
// request that no one waits for. Harmless to call when nothing is ahead.
void SyncCycle::dropAhead() {
  const std::shared_ptr<ChunkAhead> ahead = std::exchange(m_ahead, nullptr);
  // Nothing is left to take the answer of a request still under way.
  if (ahead && ahead->server && !ahead->arrived && !ahead->failure)
    ahead->server->GetWorker().CloseConnection();
}

void SyncCycle::OnTaskComplete() {
  startIdling();
}

// Turns a failure into a new state of the queue, then restarts the turns. A cleared queue makes
// the next turn end the run, so finish does the tidying up for failures too.
bool SyncCycle::OnTaskError(Transfer::error code) {
  SyncSession& session = m_parts.session;
  // What the calls before this one answered is kept; what was read or asked for ahead of it
  // is not.
  m_parts.sender.SettleAhead();
  dropAhead();
  switch (code) {
    case Transfer::errRecoverySync:
      // A run that is already a recovery is not restarted, or a server that kept asking for one
      // would make it loop forever.
      if (session.type != S::kSyncTypeRecovery) {
        (void)addSteps(S::kSyncTypeRecovery);
        break;
      }
      (void)m_parts.account.DisplayError(code);
      session.steps.clear();
      break;
    case Transfer::errRegistration:
      session.steps.push_back(S::kStepSignUp);
      break;
    case Transfer::errAccessDenied:
      // When the user agrees to revert, the remaining steps are kept and the run continues from
      // there.
      if (!RevertLocalChanges()) session.steps.clear();
      break;
    // The user's own cancel ends the run without an error message.
    case Transfer::errCancelled:
      session.steps.clear();
      break;
    default:
      (void)m_parts.account.DisplayError(code);
      session.steps.clear();
      break;
  }
  startIdling();
  return true;
}

// ---- small steps -----------------------------------------------------------------------------

std::int32_t SyncCycle::saveCompressedBackup() {
  SyncLibrary::DatabasePtr db;
  CLibraryCoreController& controller = m_parts.library.Controller();
  if (!controller.send_get_user_database(db) || db->GetRecordCount() < 1)
    return SyncAlert::kAnswerNo;
  std::int32_t answer = SyncAlert::kAnswerNo;
  if (!controller.DisplayMessage(SyncText::kCompressLibrary, answer, SyncAlert::kYesNoCancel))
    return SyncAlert::kAnswerNo;
  if (answer == SyncAlert::kAnswerYes)
    (void)m_parts.library.Send(Controller::WindowMsg::kCompressLibraryForSync, nullptr);
  return answer;
}

// Offered when the server refuses the changes. Unless the user answers yes nothing is touched and
// the result is false, which ends the run.
bool SyncCycle::RevertLocalChanges() {
  SyncSession& session = m_parts.session;
  std::int32_t answer = 0;
  if (!m_parts.library.Controller().DisplayWarning(SyncText::kAccessDenied, answer,
                                                   SyncAlert::kNoYes) ||
      answer != SyncAlert::kAnswerYes)
    return false;
  const std::uint64_t before =
      static_cast<std::uint64_t>(session.Usns().GetUSN(SyncUsnContainer::kGroups));
  std::uint64_t usn = before;
  for (std::uint32_t kind : {Sync::kItemReference, Sync::kItemGroup, Sync::kItemGroupSet})
    for (SyncLibrary::ItemsState state :
         {SyncLibrary::kItemsNew, SyncLibrary::kItemsChanged, SyncLibrary::kItemsExpunged})
      (void)m_parts.receiver.ExpungeItems(state, kind, usn);
  if (usn != before) {
    // Steps one below the USN that the expunging arrived at, so that item itself is fetched again:
    // 120 stores 119. Zero stays zero, since subtracting from an unsigned 0 would wrap to the
    // largest value.
    const std::uint64_t back = usn == 0 ? 0 : usn - 1;
    Transfer::ThrowOnError(
        session.Bag()->SetInfo(Transfer::kUpdateCount, std::to_wstring(back).c_str()));
    (void)session.Usns().Update(session.Bag());
  }
  return true;
}

// Empties the list of received references only after the text cache was updated; on any failure
// they stay in it.
bool SyncCycle::indexRecords() {
  SyncSession& session = m_parts.session;
  if (!session.received || session.received->GetCount() < 1) return false;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  SyncLibrary::DatabasePtr db;
  if (!ext || !m_parts.library.Database(db)) return false;
  if (ext->UpdatePDFTextCache(db.get(), session.received.get(), true) != 0) return false;
  return session.received->RemoveAll() == 0;
}

// ---- the run ---------------------------------------------------------------------------------

void SyncCycle::StartRun() {
  SyncSession& session = m_parts.session;
  try {
    session.idle = false;
    dropAhead();
    session.ForgetConnection();
    // However slowly the service answers, the run (and its progress window) ends by then.
    const double runSeconds = SyncTransportOptions::Current().runSeconds;
    // The limit is turned into a point on the steady clock: 600 seconds gives now plus 600000
    // milliseconds. A limit of 0 or less stores 0, which overdue reads as no limit.
    Transfer::ThrowOnError(session.Bag()->SetInfo(
        Transfer::kSyncRunEnds,
        runSeconds > 0 ? cycleSteadyMilliseconds() + static_cast<std::int64_t>(runSeconds * 1000)
                       : std::int64_t{0}));
    m_parts.groups.BeginRun();
    m_parts.inFlight.BeginRun();
    m_parts.sender.BeginRun();
    Transfer::ThrowOnError(session.Bag()->SetInfo(
        Transfer::kUser, static_cast<const wchar_t*>(Common::Preferences::strSyncUserName)));
    Transfer::ThrowOnError(session.Bag()->SetInfo(
        Transfer::kPassword, static_cast<const wchar_t*>(Common::Preferences::strSyncPassword)));
    session.steps.push_back(S::kStepGetAccountInfo);
    startIdling();
  } catch (Transfer::error code) {
    (void)m_parts.account.DisplayError(code);
  } catch (...) {
    Common::LogCaught();
    (void)m_parts.account.DisplayError(Transfer::errBadValue);
  }
}

void SyncCycle::beginRun() {
  // Returning without queueing a step ends the run at the next turn that finds the queue empty.
  if (!m_parts.account.IsSafeToSync()) return;
  // The periodic timer is off while the run works; finish installs it again.
  Controller::RemoveIdleTimer(m_timerOwner);
  m_parts.account.RecordStatus(SyncAccountState::kStatusErrorCleared, nullptr);
  m_parts.session.steps.push_back(S::kStepGetSyncState);
  m_parts.session.startTime = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
}

// Asks for a run and may be called at any time. With a run under way the request waits at the end
// of the queue, and repeated requests collapse into one because the last step is checked. The
// turns are started only from the idle state, as a running step may have stopped them to wait for
// its call.
void SyncCycle::PostRun() {
  SyncSession& session = m_parts.session;
  if (session.steps.empty() || session.steps.back() != S::kStepStartRun)
    session.steps.push_back(S::kStepStartRun);
  if (session.idle) startIdling();
}
