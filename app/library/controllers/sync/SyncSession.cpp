/*
 * Runs web calls on one shared bag, queues the sending steps and keeps the stored reference count
 * below any item that was not saved. HoldUsnBelow lowers that ceiling and TakeReferenceUsn obeys
 * it, so a failed item has to be held before later ones are taken.
 */
#include "app/library/controllers/sync/SyncSession.h"

#include <algorithm>
#include <charconv>

#include "app/core/OZWeb/CSitePrefs.h"
#include "app/sync/SyncUsnContainer.h"

namespace {

// Text that is no number, or one too large, leaves the value at 0; "12ab" gives 12.
std::int64_t sessionNumber(const std::string& text) {
  std::int64_t value = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

SyncSession::SyncSession(Controller::CBaseController* owner)
    : m_task(std::make_unique<CSyncTask>()), m_usns(std::make_unique<SyncUsnContainer>(owner)) {}

// Defined here because the header only declares SyncUsnContainer, and unique_ptr needs the whole
// type to delete it.
SyncSession::~SyncSession() = default;

void SyncSession::Call(const OZWebSync::Call& call, CSyncTask::Report report) {
  // After EndCalls there is no task, and the call and its report are dropped.
  if (m_task) m_task->Run(call, Bag(), std::move(report));
}

void SyncSession::Call(std::initializer_list<const OZWebSync::Call*> calls,
                       CSyncTask::Report report) {
  if (m_task) m_task->Run(calls, Bag(), std::move(report));
}

bool SyncSession::ReceivesOnly() {
  CSitePrefs site;
  return site.GetSetting(CSitePrefs::eSyncReceiveOnly);
}

bool SyncSession::QueueSendSteps() {
  if (ReceivesOnly()) return false;
  for (const std::int32_t step : steps)
    if (IsSendStep(step)) return true;
  // Before the feed fetch, which ends the run.
  auto at = steps.end();
  // Steps 15, 31 become 15, 16 to 30, 31.
  if (!steps.empty() && steps.back() == kStepActivityFeed) --at;
  std::vector<std::int32_t> sends;
  for (std::int32_t step = kStepBeginSend; step <= kStepSendResourcePending; ++step)
    sends.push_back(step);
  steps.insert(at, sends.begin(), sends.end());
  return true;
}

std::int64_t SyncSession::ServerTime() const {
  std::string text;
  if ((Transfer::GetString(*m_details, Transfer::akSyncCurrentTime, text) != Transfer::errNone ||
       text.empty()) &&
      Transfer::GetString(*m_details, Transfer::akCurrentTime, text) != Transfer::errNone)
    return 0;
  return sessionNumber(text);
}

std::size_t SyncSession::ExpungeLimit() const {
  std::wstring limitText;
  Transfer::ThrowOnError(Transfer::GetString(*m_details, Transfer::kExpungeLimit, limitText));
  return static_cast<std::size_t>(std::max<long>(1, std::wcstol(limitText.c_str(), nullptr, 10)));
}

void SyncSession::HoldUsnBelow(const CGetRecordData& item) {
  const std::int64_t usn = item.GetUpdateSequenceNum();
  if (usn <= 0) return;
  // Items 120, 110 and 115 failing in turn give 119, then 109, and 109 stays.
  if (heldUsn < 0 || usn - 1 < heldUsn) heldUsn = usn - 1;
}

void SyncSession::TakeReferenceUsn(const CGetRecordData& item) {
  if (item.GetType() != kChunkReference) return;
  std::string count;
  if (Transfer::GetString(*m_details, Transfer::akUpdateCount, count) != Transfer::errNone) return;
  const std::int64_t usn = item.GetUpdateSequenceNum();
  if (heldUsn >= 0 && usn > heldUsn) return;
  std::uint64_t server = 0;
  (void)std::from_chars(count.data(), count.data() + count.size(), server);
  // An unreadable server count stays 0, so no positive USN is stored.
  if (static_cast<std::int64_t>(server) >= usn)
    (void)m_usns->SetUSN(SyncUsnContainer::kReferences, usn);
}
