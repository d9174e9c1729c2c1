#pragma once

#include <memory>
#include <utility>

#include "app/sync/Sync/CSyncSoapProxy.h"

// The connection that the calls of one run take turns on, kept alive between them so that
// a run opens one connection (and over TLS makes one handshake) rather than one a call. A
// call holds it from its start until its reply has been read; a call that starts while it
// is held gets a connection of its own, which may then be kept in its place. A connection
// that a call failed on, or that was cancelled, is never kept: what it held ends with it,
// and no later call can be cancelled through it. Main thread.
//
// The connection belongs to the owner of the calls' bag (held weakly): once that has gone,
// and the bag and the containers the replies are read into with it, a reply that still
// arrives is left unread and reports nowhere.
class SyncKeptConnection {
 public:
  explicit SyncKeptConnection(std::weak_ptr<const void> owner) : m_owner(std::move(owner)) {}

  bool OwnerGone() const { return m_owner.expired(); }

  // The connection for a call about to start: the kept one when it is idle and sound,
  // otherwise a new one.
  SyncServerPtr Take();
  // A call ended well on the connection and its reply has been read: the next call may
  // use it.
  void Give(const SyncServerPtr& server);

 private:
  std::weak_ptr<const void> m_owner;
  SyncServerPtr m_idle;
};
