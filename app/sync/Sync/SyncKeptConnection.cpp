#include "app/sync/Sync/SyncKeptConnection.h"

#include <utility>

SyncServerPtr SyncKeptConnection::Take() {
  SyncServerPtr kept = std::exchange(m_idle, nullptr);
  // A cancel that reached the idle connection (every call's, say) ended what it was for.
  if (kept && !kept->GetWorker().IsCancelled()) return kept;
  return std::make_shared<SyncServer>();
}

void SyncKeptConnection::Give(const SyncServerPtr& server) {
  if (!server || m_idle || server->GetWorker().IsCancelled()) return;
  m_idle = server;
}
