/*
 * Checks the library's references against a retraction service and keeps their warnings and the
 * retractions group up to date. Bus messages, the menu command and record changes only queue a
 * start; the work is then done in idle turns, as a start, a status call, a lookup if there are
 * identifiers, and a finish. While a service call runs the controller is out of the idle loop, and
 * the call's completion or error handler puts it back. m_bIdle is true only when no check is under
 * way, and closing the library waits for that state. The high mark is read from the library at the
 * start and written back on closing.
 */
#include "app/library/controllers/CRetractionController.h"

#include <charconv>
#include <chrono>
#include <utility>

#include "HVServices/FieldIds.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/ControllerTimerTask.h"
#include "app/core/Controllers/IRetractionWatchListImp.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationHelper.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/OZWeb/SyncAccount.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/LibrarySyncServices.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

using Controller::BusMsg::kControllerTimer;
using Controller::BusMsg::kLibraryClosing;
using Controller::BusMsg::kLibraryOpened;
using Controller::BusMsg::kPostToAutoGroups;
using Controller::BusMsg::kSyncFinished;
using Controller::BusMsg::kSyncIdle;

namespace {

// The automatic group set's kind and the retractions group's name id on the bus.
constexpr std::int64_t kAutoGroupSetKind = 2;
constexpr std::int64_t kRetractionsGroupName = 62;
// Fields whose change alters the identifiers a reference is looked up by.
constexpr HVServices::FieldID kIdentifierFields[] = {
    HVServices::Fields::kUrl, HVServices::Fields::kAccessionNumber, HVServices::Fields::kDoi,
    HVServices::Fields::kDatabaseProvider};
// How long closing waits at most for a cancelled call to end.
constexpr std::chrono::seconds kCloseWait{10};

// Accepts only a text that is a number from end to end: "123" gives 123, while "", "12a" and a
// value too large for 64 bits give false and leave out unchanged.
bool parseMark(const std::string& text, std::int64_t& out) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  out = value;
  return true;
}

// Each piece between carriage returns counts, empty ones too; one at the very end adds none.
void splitInto(const std::string& utf8, std::vector<std::wstring>& out) {
  out.clear();
  if (utf8.empty()) return;
  const std::wstring text = pf::utf8ToWideReplacing(utf8);
  // "a\r\rb\r" gives "a", "" and "b": the empty piece in the middle is kept, and the last return
  // ends the loop.
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find(L'\r', from);
    if (to == std::wstring::npos) to = text.size();
    out.push_back(text.substr(from, to - from));
    from = to + 1;
  }
}

}  // namespace

// m_alive owns a small pointer to the controller, not the controller itself. Service callbacks
// hold it weakly and do nothing once it is gone.
CRetractionController::CRetractionController()
    : m_alive(std::make_shared<CRetractionController*>(this)) {}

CRetractionController::~CRetractionController() {
  // Reset first, so a callback arriving from here on finds no controller to call.
  m_alive.reset();
  Controller::RemoveIdleTimer(this);
}

void CRetractionController::Initialize(const DatabasePtr& database) {
  if (database) Common::CDatabaseNotificationHelper::RegisterClient(database.get(), this);
  for (std::int64_t code : {kLibraryOpened, kLibraryClosing, kControllerTimer, kSyncFinished})
    Listen(code);
  // A failure here leaves the details null and the controller still usable; the code that sets or
  // reads their values tests for null first.
  try {
    m_pDetails = LibrarySyncServices::Current().init_settings();
  } catch (...) {
    Common::LogCaught();
    m_pDetails = nullptr;
  }
  std::string mark;
  // A missing or unreadable mark leaves m_highUsn at its present value.
  if (send_get_database_property(kPropRetractionHighUSN, mark)) (void)parseMark(mark, m_highUsn);
}

bool CRetractionController::IsMenuHandled(std::int64_t menuId) {
  return menuId == Controller::MenuId::kUnnamed1634;
}

void CRetractionController::Menu(std::int64_t menuId, bool) {
  if (menuId == Controller::MenuId::kUnnamed1634) _do_retraction_watch();
}

std::int64_t CRetractionController::AcceptMessage(std::int64_t code, Controller::ParameterVector*) {
  try {
    switch (code) {
      case kLibraryOpened:
        // The group is filled from what the library already knows before the online check is
        // queued, so it does not have to wait for the service.
        if (_is_configured()) {
          send_group_list_refresh();
          _do_retraction_watch();
        }
        break;
      case kControllerTimer:
      case kSyncFinished:
        if (_is_configured()) _do_retraction_watch();
        break;
      // Runs without asking for an account, since a call may still be under way and the mark has
      // to be stored in any case.
      case kLibraryClosing:
        _handle_will_close_library();
        break;
      default:
        break;
    }
  } catch (...) {
    Common::LogCaught();
  }
  return 0;
}

// Without an account a check does nothing, so the references' notices are not worth an
// idle turn.
bool CRetractionController::_has_account_user() const {
  return SyncAccount::HasUser();
}

void CRetractionController::OnRecordCreated(const char*, bool) {
  if (_has_account_user()) _do_retraction_watch();
}

void CRetractionController::OnRecordSalvagedFromTrash(const char*, bool) {
  if (_has_account_user()) _do_retraction_watch();
}

void CRetractionController::OnRecordChanged(const char*, bool,
                                            const HVServices::RecordChangedHint& hint) {
  // Changes that do not touch fields are ignored, and of the field changes only those to an
  // identifier or to the whole reference count. Editing the DOI queues a check, editing the title
  // does not.
  if (!_has_account_user() || !(hint.what & HVServices::RecordChangedHint::kFields)) return;
  bool matters = hint.field == 0;  // the whole reference
  for (HVServices::FieldID field : kIdentifierFields)
    matters = matters || hint.field == field;
  if (matters) _do_retraction_watch();
}

bool CRetractionController::_is_configured() const {
  return SyncAccount::IsConfigured();
}

void CRetractionController::_enter_idle_loop() {
  CIdleTaskManager::Instance().AddTask(this);
}

void CRetractionController::_leave_idle_loop() {
  (void)CIdleTaskManager::Instance().RemoveTask(this);
}

void CRetractionController::_do_retraction_watch() {
  // An import notifies every reference it adds: one queued Start answers them all,
  // without asking the bus each time.
  if (!m_tasks.empty() && m_tasks.back().code == Task::kRetractionTaskStart) return;
  // A sync run in progress answers 0; its end asks again.
  if (send(kSyncIdle, nullptr) == 0) return;
  // A check already under way is not disturbed: with a finish still queued, the new start goes
  // behind it and a second check follows.
  m_tasks.push_back({Task::kRetractionTaskStart});
  // During a service call m_bIdle is false although the controller is out of the idle loop.
  // Entering the loop then would start the next step before the call has ended, so the new task
  // waits for the call's handler.
  if (m_bIdle) {
    m_bIdle = false;
    _enter_idle_loop();
  }
}

// Runs at most one step per turn, taken from the front of the queue. An empty queue or a closing
// library ends the work: the controller leaves the loop, counts as idle again, sets the timer for
// the next check and refreshes the group.
bool CRetractionController::OnIdleTask() {
  // Refuses a nested turn, which could otherwise run a second step while the first is still
  // changing the queue.
  if (m_bInIdleTask) return true;
  m_bInIdleTask = true;
  try {
    if (m_tasks.empty() || m_bClosing) {
      _leave_idle_loop();
      m_bIdle = true;
      if (_is_configured()) Controller::InstallIdleTimer(this, kDailySeconds);
      send_group_list_refresh();
    } else {
      // The callbacks may run after the controller is destroyed, so they capture this weak pointer
      // and not the controller itself.
      std::weak_ptr<CRetractionController*> alive = m_alive;
      const auto onError = [alive](std::int32_t code) {
        if (const auto self = alive.lock()) (*self)->OnTaskError(code);
      };
      switch (m_tasks.front().code) {
        case Task::kRetractionTaskStart:
          m_tasks.pop_front();
          // Without a configured account nothing follows the start, and the next turn finds the
          // queue empty unless another task was added.
          if (_is_configured()) m_tasks.push_back({Task::kRetractionTaskStatus});
          break;
        case Task::kRetractionTaskStatus:
          m_tasks.pop_front();
          // Out of the loop, no further step can start until a handler calls _enter_idle_loop
          // again.
          _leave_idle_loop();
          // User name and password are set anew for each check, so an account changed since
          // Initialize is picked up.
          if (m_pDetails) {
            (void)m_pDetails->SetInfo(
                Transfer::kUser, static_cast<const wchar_t*>(Common::Preferences::strSyncUserName));
            (void)m_pDetails->SetInfo(
                Transfer::kPassword,
                static_cast<const wchar_t*>(Common::Preferences::strSyncPassword));
          }
          LibrarySyncServices::Current().retraction_status_async(
              m_pDetails,
              [alive] {
                if (const auto self = alive.lock()) {
                  (*self)->OnGetRetractionWatchStatusComplete();
                  (*self)->OnTaskComplete();
                }
              },
              onError);
          break;
        case Task::kRetractionTaskLookup:
          // Unlike the other steps, a lookup stays at the front of the queue while its call runs.
          // Each later turn starts another call as long as either list holds an identifier, and
          // the step is removed only when both are empty.
          if (m_dois.empty() && m_pmids.empty()) {
            m_tasks.pop_front();
            break;
          }
          _leave_idle_loop();
          LibrarySyncServices::Current().retraction_lookup_async(
              m_pDetails,
              [alive] {
                if (const auto self = alive.lock()) {
                  (*self)->OnGetRetractionWatchComplete();
                  (*self)->OnTaskComplete();
                }
              },
              onError);
          break;
        case Task::kRetractionTaskFinish:
          m_tasks.pop_front();
          _do_finish_task();
          break;
      }
    }
  } catch (...) {
    Common::LogCaughtOnce();
  }
  // Reached after a caught exception too; if the flag stayed set, every later turn would return at
  // once.
  m_bInIdleTask = false;
  return true;
}

// Runs before OnTaskComplete, so the steps queued here are in place when idle turns resume. The
// finish is queued even if there is nothing to look up, and always behind the lookup whose results
// it applies.
void CRetractionController::OnGetRetractionWatchStatusComplete() {
  _choose_references();
  if (!m_dois.empty() || !m_pmids.empty()) m_tasks.push_back({Task::kRetractionTaskLookup});
  m_tasks.push_back({Task::kRetractionTaskFinish});
}

void CRetractionController::OnGetRetractionWatchComplete() {}

void CRetractionController::OnTaskComplete() {
  _enter_idle_loop();
}

void CRetractionController::OnTaskError(std::int32_t) {
  // Nothing is shown: the next turn ends the work as for an empty queue.
  m_tasks.clear();
  _enter_idle_loop();
}

// Decides which references this check covers and collects their identifiers. If the records cannot
// be had, m_pRecords stays null, both lists stay empty, and _do_finish_task returns without
// changing anything.
void CRetractionController::_choose_references() {
  m_dois.clear();
  m_pmids.clear();
  m_retractions.clear();
  // The details get the addresses of these members, not copies, so the lists the lookup works with
  // are the ones OnIdleTask tests for being empty.
  if (m_pDetails) {
    (void)m_pDetails->SetInfo(Transfer::RetractionWatch::kDOIs, static_cast<void*>(&m_dois));
    (void)m_pDetails->SetInfo(Transfer::RetractionWatch::kPMIDs, static_cast<void*>(&m_pmids));
    (void)m_pDetails->SetInfo(Transfer::RetractionWatch::kRetractions,
                              static_cast<void*>(&m_retractions));
  }
  std::int32_t selection = Refloom::IDatabaseExtension::kRetractionToCheck;
  std::wstring mark;
  std::int64_t serviceMark = 0;
  // A service mark above the stored one means there is news, so all identified references are
  // taken instead of only those still to be checked. With 120 stored, 125 selects them all and 120
  // does not; a mark that is missing or unreadable does not either.
  if (m_pDetails &&
      Transfer::GetString(*m_pDetails, Transfer::RetractionWatch::kHighUSN, mark) ==
          Transfer::errNone &&
      parseMark(pf::wideToUtf8Replacing(mark), serviceMark) && serviceMark > m_highUsn)
    selection = Refloom::IDatabaseExtension::kRetractionAllIdentified;
  DatabasePtr database;
  Refloom::IDatabaseExtension* extension = ::GetDatabaseExtension();
  m_pRecords = nullptr;
  if (!extension || !send_get_user_database(database) || !database) return;
  if (extension->GetRetractionRecords(database.get(), selection, m_pRecords.Out(), 0) != 0 ||
      !m_pRecords) {
    m_pRecords = nullptr;
    return;
  }
  Ovalith::CBasePtr<HVServices::IString> dois, pmids;
  if (extension->GetRetractionIds(database.get(), m_pRecords.get(), dois.Out(), pmids.Out()) != 0)
    return;
  splitInto(dois ? dois->c_str() : "", m_dois);
  splitInto(pmids ? pmids->c_str() : "", m_pmids);
}

// Applies the notices to the records chosen by _choose_references. The new mark is taken over only
// after that has succeeded, so after a failure the old mark stays and the next check again sees
// the service as ahead.
void CRetractionController::_do_finish_task() {
  DatabasePtr database;
  Refloom::IDatabaseExtension* extension = ::GetDatabaseExtension();
  if (!extension || !m_pRecords || !m_pDetails || !send_get_user_database(database) || !database)
    return;
  using Controller::PrivateToControllerImplementations::IRetractionWatchListImp;
  Ovalith::CBasePtr<Refloom::IRetractionWatchList> notices(
      IRetractionWatchListImp::CreateInstance(m_pDetails.get()));
  if (!notices || extension->ApplyRetractions(database.get(), m_pRecords.get(), notices.get()) != 0)
    return;
  // The views showing a checked reference show its warning as it now stands.
  (void)send_refresh_records(m_pRecords.get());
  std::wstring mark;
  std::int64_t serviceMark = 0;
  if (Transfer::GetString(*m_pDetails, Transfer::RetractionWatch::kHighUSN, mark) ==
          Transfer::errNone &&
      parseMark(pf::wideToUtf8Replacing(mark), serviceMark))
    m_highUsn = serviceMark;
}

void CRetractionController::send_group_list_refresh() {
  // Exceptions stop here, because AcceptMessage still has to queue a check after this call when a
  // library opens.
  try {
    DatabasePtr database;
    Refloom::IDatabaseExtension* extension = ::GetDatabaseExtension();
    if (!extension || !send_get_user_database(database) || !database) return;
    RecordListPtr retracted;
    if (extension->GetRetractionRecords(database.get(),
                                        Refloom::IDatabaseExtension::kRetractionRetracted,
                                        retracted.Out(), 0) != 0 ||
        !retracted)
      return;
    // The message carries a bare pointer to the list, which is valid only while retracted lives;
    // this works because send does not defer the message. The list is posted even when it has no
    // records.
    Controller::ParameterVector post{kAutoGroupSetKind, kRetractionsGroupName,
                                     Controller::Wire::Word(retracted.get()), 1};
    (void)send(kPostToAutoGroups, &post);
  } catch (...) {
    Common::LogCaught();
  }
}

// Ends a running check before the library goes away. Cancelling brings the call's handler, which
// puts the controller back into the idle loop, and the next idle turn sees m_bClosing and sets
// m_bIdle, which ends the wait.
void CRetractionController::_handle_will_close_library() {
  if (!m_bIdle) {
    m_bClosing = true;
    LibrarySyncServices::Current().cancel_all_calls();
    // The cancelled call's handler and the last idle turn run here; a call that
    // ignores its cancel cannot hold the window open for good.
    const auto until = std::chrono::steady_clock::now() + kCloseWait;
    HVServices::IGeneralService* general = GetGeneralService();
    while (!m_bIdle && std::chrono::steady_clock::now() < until) {
      if (general) general->HandleEvents();
      (void)CIdleTaskManager::Instance().DoIdleTasks();
    }
    m_bClosing = false;
  }
  (void)send_set_database_property(kPropRetractionHighUSN, std::to_string(m_highUsn));
  // Has to come after the wait, because the last idle turn may have installed the timer again.
  Controller::RemoveIdleTimer(this);
}

// Lists the queue with the next step first. A status call under way is missing, since its step was
// removed before the call, while a lookup under way is still listed.
std::vector<CRetractionController::Task::Code> CRetractionController::PendingSteps() const {
  std::vector<Task::Code> out;
  for (const Task& t : m_tasks)
    out.push_back(t.code);
  return out;
}
