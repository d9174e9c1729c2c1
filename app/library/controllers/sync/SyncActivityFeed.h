#pragma once

#include <cstdint>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IDbSyncActivity.h"

class SyncLibrary;
class SyncSession;
class SyncSharing;

// The activity feed of a run: after the changes went both ways its pages are fetched (the
// shared groups listed first, since the feed names them), from above the newest entry the
// library holds up to the library's count, and kept in the library for the activity
// popover. A page that does not pass the one before ends the feed.
class SyncActivityFeed {
 public:
  SyncActivityFeed(SyncLibrary& library, SyncSession& session, SyncSharing& sharing)
      : m_library(library), m_session(session), m_sharing(sharing) {}

  // A run's feed begins: a new list, nothing known of the server's pages. False when the
  // library keeps no activity.
  bool Begin();
  // Another page is to be fetched.
  bool ShouldFetch() const;
  // Starts the next page's call; false when none could be started.
  bool Fetch();

 private:
  void onPage();

  SyncLibrary& m_library;
  SyncSession& m_session;
  SyncSharing& m_sharing;
  Ovalith::CBasePtr<Refloom::IDbSyncActivity::ISyncActivityList> m_list;
  // The high USN of the page asked for last.
  std::int64_t m_after = -1;
};
