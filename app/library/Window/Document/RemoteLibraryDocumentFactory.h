#pragma once

#include "pf/Object.h"
#include "pf/Weak.h"

class LibraryDocument;
namespace pf {
class MenuItem;
class Notification;
}  // namespace pf

// Turns the connection the user picks in the connection picker into an online search group
// of the library window that asked, and keeps it among the favourite connections. One
// shared instance.
class RemoteLibraryDocumentFactory : public pf::Object {
 public:
  // The group kind of an online search.
  static constexpr long kOnlineSearchGroup = 6;

  // The current runtime's instance, made on first use.
  static RemoteLibraryDocumentFactory& shared();
  RemoteLibraryDocumentFactory();
  ~RemoteLibraryDocumentFactory() override;

  // The sender when it is a library document, else the current document, waits for the
  // picker's choice.
  void createNewLibrary(pf::Object* sender);
  // A connection was picked (the notification's object is its name): it becomes a favourite
  // and an online search group of the waiting library. A failure is told in an alert.
  void doConnectionSelectionChanged(const pf::Notification& notification);
  // The favourites changed; the library windows follow them themselves.
  void doConnectionFavoritesChanged(const pf::Notification& notification);
  bool validateMenuItem(pf::MenuItem& item);

  LibraryDocument* target() const { return m_pDoc.get(); }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Weak<LibraryDocument> m_pDoc;
};
