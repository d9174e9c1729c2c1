#pragma once

#include <utility>

#include "app/sync/Sync/CSyncSoapProxy.h"
#include "app/sync/Sync/SyncBagGuard.h"

// The connection that the calls of one run take turns on, kept alive between them so that
// a run opens one connection (and over TLS makes one handshake) rather than one a call. A
// call holds it from its start until its reply has been read; a call that starts while it
// is held gets a connection of its own, which may then be kept in its place. A connection
// that a call failed on, or that was cancelled, is never kept: what it held ends with it,
// and no later call can be cancelled through it. Main thread.
//
// The connection belongs to the owner of the calls' bag, whose guard its calls build their
// requests under: once the owner has gone, and the bag and the containers the replies are
// read into with it, a request not yet built is not, and a reply that still arrives is left
// unread and reports nowhere.
class SyncKeptConnection {
 public:
  explicit SyncKeptConnection(SyncBagGuardPtr guard) : m_guard(std::move(guard)) {}

  const SyncBagGuardPtr& Guard() const { return m_guard; }
  bool OwnerGone() const { return m_guard && m_guard->Closed(); }

  // The connection for a call about to start: the kept one when it is idle and sound,
  // otherwise a new one.
  SyncServerPtr Take();
  // A call ended well on the connection and its reply has been read: the next call may
  // use it.
  void Give(const SyncServerPtr& server);

 private:
  SyncBagGuardPtr m_guard;
  SyncServerPtr m_idle;
};
