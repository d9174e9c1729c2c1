#pragma once

#include "pf/Object.h"
#include "pf/String.h"

namespace pf {
class Notification;
}

// The connection files' favourites, which the engine keeps (extension 107). The connection
// manager changes them by notifications: "AddConnectionFavorite" and
// "RemoveConnectionFavorite" (a name), "UpdateConnectionFavorites" (the whole set, then
// "ConnectionFavoritesChanged"); "GiveMeConnectionFavorites" is answered at once.
class ConnectionDocumentFactory : public pf::Object {
 public:
  static ConnectionDocumentFactory& shared();
  ConnectionDocumentFactory();
  ~ConnectionDocumentFactory() override;

  void initFavorites(bool) {}
  void addToFavorites(const pf::String& name);

 private:
  void doProvideFavorites(const pf::Notification& note);
  void doRemoveFavorite(const pf::Notification& note);
  void doUpdateFavorites(const pf::Notification& note);
};
