// The activity feed of a run: its pages fetched after the changes went both ways, and
// kept in the library for the activity popover.
#include <charconv>

#include "Refloom/IDbSyncActivity.h"
#include "app/library/controllers/CSyncController.h"
#include "app/sync/Sync/CSyncTask.h"
#include "app/sync/SyncUsnContainer.h"
#include "pf/TextConversion.h"

namespace {

// The library keeps the newest entries only.
constexpr std::uint32_t kKeptActivityEntries = 500;

// Returns the fallback for a null bag, a missing key, an empty text or one that does not begin
// with a number. Parsing stops at the first character that is not a digit, so "12x" reads as 12.
std::int64_t activityBagNumber(Transfer::ITransferDetails* bag, const wchar_t* key,
                               std::int64_t fallback) {
  std::wstring text;
  if (!bag || Transfer::GetString(*bag, key, text) != Transfer::errNone || text.empty())
    return fallback;
  const std::string narrow = pf::wideToUtf8Replacing(text);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return ec == std::errc() ? value : fallback;
}

using ActivityPtr = Ovalith::CBasePtr<Refloom::IDbSyncActivity>;

}  // namespace

bool CSyncController::_init_get_activity_feed() {
  m_pActivityList = nullptr;
  SyncPtr sync;
  ActivityPtr activity;
  if (get_database_sync(sync) && sync->GetActivity(activity.Out()) == 0 && activity)
    (void)activity->CreateActivityList(m_pActivityList.Out());
  // Both values are starting marks for `_should_get_activity_feed`: the empty high USN reads there
  // as -1, and a count of -1 keeps its test for two zeros from matching, so the first page is
  // asked for.
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kActivityCount, L"-1"));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kHighUSN, L""));
  m_feedAfter = -1;
  return m_pActivityList != nullptr;
}

// Finds the highest USN among the entries the library already holds by reading each one, so their
// order does not matter. Entries that cannot be read are passed over; no entries give 0.
std::uint64_t CSyncController::_get_last_usn(Refloom::IDbSyncActivity* activity) {
  Ovalith::CBasePtr<Refloom::IDbSyncActivity::ISyncActivityList> found;
  if (!activity || activity->QueryActivity(255, 63, found.Out()) != 0 || !found) return 0;
  std::uint64_t last = 0;
  for (std::int64_t i = 0; i < found->Count(); ++i) {
    std::uint64_t usn = 0;
    if (found->GetItem(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &usn) == 0)
      last = std::max(last, usn);
  }
  return last;
}

void CSyncController::_get_activity_feed() {
  SyncPtr sync;
  ActivityPtr activity;
  if (!m_pSyncTask || !m_pActivityList || !get_database_sync(sync) ||
      sync->GetActivity(activity.Out()) != 0 || !activity)
    return;
  const std::int64_t high = activityBagNumber(m_pDetails.get(), Transfer::kHighUSN, 0);
  // The page starts above whichever is higher, the last page's high USN or the newest stored
  // entry. With 120 in the bag and 150 in the library it starts after 150; before the first page
  // the bag counts as 0 and the library decides.
  const auto after =
      std::max(static_cast<std::uint64_t>(high < 0 ? 0 : high), _get_last_usn(activity.get()));
  // A later page must begin above this one; `_should_get_activity_feed` holds it to that.
  m_feedAfter = static_cast<std::int64_t>(after);
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kAfterUSN, std::to_wstring(after).c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(
      Transfer::kBeforeUSN, std::to_wstring(m_pUsnContainer->GetUSN(L"17.1")).c_str()));
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kActivityList, static_cast<void*>(m_pActivityList.get())));
  m_pSyncTask->DoGetActivityFeed(m_pDetails.get());
}

// Runs after each page. While `_should_get_activity_feed` wants another one, the entries stay in
// `m_pActivityList` and the result is true; the library is written once, after the last page.
bool CSyncController::OnGetActivityFeedComplete() {
  SyncPtr sync;
  if (!get_database_sync(sync)) return false;
  bool stored = true;
  if (!_should_get_activity_feed()) {
    (void)sync->SetApplyingServerChanges(true);
    ActivityPtr activity;
    // The chain stops at the first failure, so trimming follows a successful add. A failure just
    // clears `stored`, and the applying mark is still taken back below.
    stored = sync->GetActivity(activity.Out()) == 0 && activity && m_pActivityList &&
             activity->AddActivities(m_pActivityList.get()) == 0 &&
             activity->Trim(kKeptActivityEntries) == 0;
    (void)sync->SetApplyingServerChanges(false);
  }
  if (!send_library_is_shared()) (void)send_refresh_shared_groups();
  return stored;
}
