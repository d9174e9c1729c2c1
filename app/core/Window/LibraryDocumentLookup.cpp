/*
 * Links open documents with the engine databases behind them. A document counts as a library when
 * it casts to the library protocol, and the others are passed over. One function goes from a
 * document to its term lists, one from a database back to its document, and one lists the open
 * libraries in a pop-up.
 */
#include "app/core/Window/LibraryDocumentLookup.h"

#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/Services/EngineServices.h"
#include "pf/Value.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Window.h"

namespace {

Refloom::OZLibraryDocumentProtocol* asLibrary(pf::Document* document) {
  return dynamic_cast<Refloom::OZLibraryDocumentProtocol*>(document);
}

pf::String withoutExtension(const pf::String& title) {
  const std::u16string& units = title.units();
  const auto dot = units.rfind(u'.');
  const auto slash = units.rfind(u'/');
  // "Books.v2.ozk" becomes "Books.v2". A name that starts with its only dot stays whole, and so
  // does "a.b/c", whose last dot belongs to a folder.
  if (dot == std::u16string::npos || dot == 0 || (slash != std::u16string::npos && dot < slash))
    return title;
  return pf::String(units.substr(0, dot));
}

}  // namespace

Ovalith::CBasePtr<Refloom::ITermLists> GetTermLists(pf::Document* document) {
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  if (auto* library = asLibrary(document)) database = library->getDatabase();
  return GetTermLists(database.get());
}

pf::Document* IDatabaseToLibraryDocument(HVServices::IDatabase* database) {
  if (!database) return nullptr;
  for (pf::Document* document : pf::DocumentController::shared().orderedDocuments()) {
    auto* library = asLibrary(document);
    // Compares object pointers, so a second database object for the same library would not match.
    if (library && library->getDatabase().get() == database) return document;
  }
  return nullptr;
}

short LoadDBListIntoPopup(pf::PopUpButton& popup, long index) {
  popup.removeAllItems();
  std::vector<pf::Document*> documents = pf::DocumentController::shared().orderedDocuments();
  for (pf::Document* document : documents) {
    if (!asLibrary(document)) continue;
    pf::Window* window = document->windowForSheet();
    pf::String title = withoutExtension(window ? window->title() : document->displayName());
    popup.addItemWithTitle(title);
    if (pf::MenuItem* item = popup.itemWithTitle(title))
      item->setRepresentedObject(pf::Value(pf::Ref<pf::Object>(document)));
  }
  // The index counts the rows added above; documents that are not libraries have no row and do not
  // shift it.
  if (!documents.empty()) popup.selectItemAtIndex(index);
  return 0;
}
