#pragma once

#include <map>

#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"

namespace pf {
class Document;
class MenuItem;
class Notification;
}  // namespace pf
class ContentEditorDocument;

// The connection files' favourites, which the engine keeps (extension 107), and the current
// connection file ("lastConnection"). The connection manager changes the favourites by
// notifications: "AddConnectionFavorite" and "RemoveConnectionFavorite" (a name),
// "UpdateConnectionFavorites" (the whole set, then "ConnectionFavoritesChanged");
// "GiveMeConnectionFavorites" is answered at once; "UseSelectedConnection" names the
// current file. It also opens the connections' editors: "EditSelectedConnection" with a name
// or a path opens that file's editor; the Tools menu's New Connection and Edit Connection
// make a new one and edit the current one.
class ConnectionDocumentFactory : public pf::Object {
 public:
  static ConnectionDocumentFactory& shared();
  ConnectionDocumentFactory();
  ~ConnectionDocumentFactory() override;

  void initFavorites(bool) {}
  void addToFavorites(const pf::String& name);
  // "lastConnection" without its extension (also written to the log).
  pf::String currentItem() const;

  void newConnectionDoc(pf::Object* sender);
  void recentConnectionDoc(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);
  pf::Document* doEditConnectionNotification(const pf::String& nameOrPath);

  void registerConnectionDoc(ContentEditorDocument* editor);
  void unRegisterConnectionDoc(ContentEditorDocument* editor);
  ContentEditorDocument* registeredDoc(const pf::String& displayName) const;
  const std::multimap<pf::String, pf::Ref<ContentEditorDocument>>& registeredEditors() const {
    return m_registeredEditors;
  }

  const pf::MethodTable& methods() const override;

  void doProvideFavorites(const pf::Notification& note);
  void doRemoveFavorite(const pf::Notification& note);
  void doUpdateFavorites(const pf::Notification& note);
  void doUseConnectionNotification(const pf::Notification& note);

 private:
  // The observers of the editing notifications.
  void observeEditing();

  std::multimap<pf::String, pf::Ref<ContentEditorDocument>> m_registeredEditors;
};
