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

// The connection files' favourites, which the engine keeps (extension 107). The connection
// manager changes them by notifications: "AddConnectionFavorite" and
// "RemoveConnectionFavorite" (a name), "UpdateConnectionFavorites" (the whole set, then
// "ConnectionFavoritesChanged"); "GiveMeConnectionFavorites" is answered at once.
// "EditSelectedConnection" with a name or a path opens that file's editor; the Tools menu's
// New Connection and Edit Connection make a new one and edit the current one
// ("lastConnection").
class ConnectionDocumentFactory : public pf::Object {
 public:
  static ConnectionDocumentFactory& shared();
  ConnectionDocumentFactory();
  ~ConnectionDocumentFactory() override;

  void initFavorites(bool) {}
  void addToFavorites(const pf::String& name);

  void newConnectionDoc(pf::Object* sender);
  void recentConnectionDoc(pf::Object* sender);
  pf::String currentItem() const;
  bool validateMenuItem(pf::MenuItem& item);
  pf::Document* doEditConnectionNotification(const pf::String& nameOrPath);
  void doUseConnectionNotification(const pf::Notification& note);

  void registerConnectionDoc(ContentEditorDocument* editor);
  void unRegisterConnectionDoc(ContentEditorDocument* editor);
  ContentEditorDocument* registeredDoc(const pf::String& displayName) const;
  const std::multimap<pf::String, pf::Ref<ContentEditorDocument>>& registeredEditors() const {
    return m_registeredEditors;
  }

  const pf::MethodTable& methods() const override;

 private:
  void doProvideFavorites(const pf::Notification& note);
  void doRemoveFavorite(const pf::Notification& note);
  void doUpdateFavorites(const pf::Notification& note);
  void observeEditing();

  std::multimap<pf::String, pf::Ref<ContentEditorDocument>> m_registeredEditors;
};
