#pragma once

#include "pf/Object.h"
#include "pf/String.h"

namespace pf {
class Notification;
}

// The connection files' favourites, which the engine keeps (extension 107), and the current
// connection file ("lastConnection"). The connection manager changes the favourites by
// notifications: "AddConnectionFavorite" and "RemoveConnectionFavorite" (a name),
// "UpdateConnectionFavorites" (the whole set, then "ConnectionFavoritesChanged");
// "GiveMeConnectionFavorites" is answered at once; "UseSelectedConnection" names the
// current file. The editors of connection files are a module of their own.
class ConnectionDocumentFactory : public pf::Object {
 public:
  static ConnectionDocumentFactory& shared();
  ConnectionDocumentFactory();
  ~ConnectionDocumentFactory() override;

  void initFavorites(bool) {}
  void addToFavorites(const pf::String& name);
  // "lastConnection" without its extension (also written to the log).
  pf::String currentItem() const;

  void doProvideFavorites(const pf::Notification& note);
  void doRemoveFavorite(const pf::Notification& note);
  void doUpdateFavorites(const pf::Notification& note);
  void doUseConnectionNotification(const pf::Notification& note);
};
