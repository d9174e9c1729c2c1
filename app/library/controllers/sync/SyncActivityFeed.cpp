/*
 * Collects a run's activity entries page by page into one list held across calls, and writes that
 * list to the library in a single step when no further page is due. Begin has to come first, since
 * it makes the list and resets the bag's paging values; ShouldFetch then decides from those
 * values, and Fetch sets the bounds of the next call. The answer comes back through onPage, which
 * asks ShouldFetch again and either leaves the list to grow or stores and trims it.
 */
#include "app/library/controllers/sync/SyncActivityFeed.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/library/controllers/sync/SyncSharing.h"
#include "app/sync/SyncUsnContainer.h"
#include "pf/TextConversion.h"

namespace {

using ActivityPtr = Ovalith::CBasePtr<Refloom::IDbSyncActivity>;

// The library keeps the newest entries only.
constexpr std::uint32_t kKeptActivityEntries = 500;
// Every kind of entry, by every kind of actor.
constexpr std::uint32_t kAllActivityKinds = 255;
constexpr std::uint32_t kAllActivityActors = 63;

std::int64_t activityBagNumber(Transfer::ITransferDetails* bag, const wchar_t* key,
                               std::int64_t fallback) {
  std::wstring text;
  // A missing bag, a failed read and an empty text all give the fallback, so the empty kHighUSN
  // that Begin sets reads as -1 in ShouldFetch and as 0 in Fetch.
  if (!bag || Transfer::GetString(*bag, key, text) != Transfer::errNone || text.empty())
    return fallback;
  const std::string narrow = pf::wideToUtf8Replacing(text);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return ec == std::errc() ? value : fallback;
}

// Scans all entries for the highest USN instead of relying on their order; an empty or unreadable
// list gives 0.
std::uint64_t activityLastUsn(Refloom::IDbSyncActivity* activity) {
  Ovalith::CBasePtr<Refloom::IDbSyncActivity::ISyncActivityList> found;
  if (!activity ||
      activity->QueryActivity(kAllActivityKinds, kAllActivityActors, found.Out()) != 0 || !found)
    return 0;
  std::uint64_t last = 0;
  for (std::int64_t i = 0; i < found->Count(); ++i) {
    std::uint64_t usn = 0;
    if (found->GetItem(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &usn) == 0)
      last = std::max(last, usn);
  }
  return last;
}

}  // namespace

bool SyncActivityFeed::Begin() {
  m_list = nullptr;
  SyncLibrary::SyncPtr sync;
  ActivityPtr activity;
  if (m_library.Tracking(sync) && sync->GetActivity(activity.Out()) == 0 && activity)
    (void)activity->CreateActivityList(m_list.Out());
  Transfer::ITransferDetails* bag = m_session.Bag();
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kActivityCount, L"-1"));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kHighUSN, L""));
  m_after = -1;
  return m_list != nullptr;
}

bool SyncActivityFeed::ShouldFetch() const {
  Transfer::ITransferDetails* bag = m_session.Bag();
  const std::int64_t high = activityBagNumber(bag, Transfer::kHighUSN, -1);
  const std::int64_t count = activityBagNumber(bag, Transfer::kActivityCount, -1);
  if (!m_list || (high == 0 && count == 0)) return false;
  // Pages must climb: if the last call asked from 40, a returned high of 40 ends the feed, while
  // 55 lets it go on unless the groups' USN is also 55.
  if (m_after >= 0 && high <= m_after) return false;
  return high != m_session.Usns().GetUSN(SyncUsnContainer::kGroups);
}

bool SyncActivityFeed::Fetch() {
  SyncLibrary::SyncPtr sync;
  ActivityPtr activity;
  if (!m_list || !m_library.Tracking(sync) || sync->GetActivity(activity.Out()) != 0 || !activity)
    return false;
  Transfer::ITransferDetails* bag = m_session.Bag();
  const std::int64_t high = activityBagNumber(bag, Transfer::kHighUSN, 0);
  // Starts from whichever is higher, the last page's high or the library's newest entry: with high
  // at -1 and a newest entry of 40, the call asks from 40.
  const auto after =
      std::max(static_cast<std::uint64_t>(high < 0 ? 0 : high), activityLastUsn(activity.get()));
  // A later page must begin above this one; ShouldFetch holds it to that.
  m_after = static_cast<std::int64_t>(after);
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kAfterUSN, std::to_wstring(after).c_str()));
  Transfer::ThrowOnError(
      bag->SetInfo(Transfer::kBeforeUSN,
                   std::to_wstring(m_session.Usns().GetUSN(SyncUsnContainer::kGroups)).c_str()));
  // The bag gets a bare pointer, so m_list must keep the list alive until the call has answered.
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kActivityList, static_cast<void*>(m_list.get())));
  // The shared groups first: the feed names them.
  m_session.Call({&OZWebSync::kListSharedGroups, &OZWebSync::kGetActivityFeed},
                 [this](Transfer::ITransferDetails*) {
                   onPage();
                   return true;
                 });
  return true;
}

void SyncActivityFeed::onPage() {
  SyncLibrary::SyncPtr sync;
  if (!m_library.Tracking(sync)) return;
  if (!ShouldFetch()) {
    (void)sync->SetApplyingServerChanges(true);
    ActivityPtr activity;
    (void)(sync->GetActivity(activity.Out()) == 0 && activity && m_list &&
           activity->AddActivities(m_list.get()) == 0 && activity->Trim(kKeptActivityEntries) == 0);
    (void)sync->SetApplyingServerChanges(false);
  }
  if (!m_library.Controller().send_library_is_shared()) (void)m_sharing.PostGroups();
}
