/*
 * Links the connection picker to the library window that asked for it. createNewLibrary remembers
 * the library weakly and shows the picker; the choice comes back later as a notification, which
 * adds the connection to the favourites and opens it as an online search group in that library.
 * The remembered library is the only state between the two steps, so a new request replaces one
 * still waiting. The observers are registered by the constructor and removed by the destructor.
 */
#include "app/library/Window/Document/RemoteLibraryDocumentFactory.h"

#include <memory>
#include <optional>
#include <string>

#include "HVServices/ResultCodes.h"
#include "Refloom/IConnectionService.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/MenuItem.h"

namespace {

constexpr const char* kRemoteConnectionChosen = "ConnectionSelectionChanged";
// All three lead to the same handler. The first is also posted by this class itself after it adds
// a favourite.
constexpr const char* kRemoteFavoriteNotifications[] = {
    "AddConnectionFavorite", "RemoveConnectionFavorite", "ConnectionFavoritesChanged"};

// Holder that the runtime keeps, so the factory belongs to the runtime that made it and is not a
// process-wide static.
struct SharedRemoteLibraryFactory {
  pf::Ref<RemoteLibraryDocumentFactory> factory = pf::make<RemoteLibraryDocumentFactory>();
};

LibraryDocument* remoteFactoryCurrentLibrary() {
  // Asks for the controller only if there is one, so looking for a library does not create it. A
  // current document of another kind gives null.
  pf::DocumentController* documents = pf::DocumentController::sharedIfAny();
  return documents ? dynamic_cast<LibraryDocument*>(documents->currentDocument()) : nullptr;
}

}  // namespace

RemoteLibraryDocumentFactory& RemoteLibraryDocumentFactory::shared() {
  return *pf::Runtime::current()
              .obtain<SharedRemoteLibraryFactory>(
                  [] { return std::make_shared<SharedRemoteLibraryFactory>(); })
              .factory;
}

RemoteLibraryDocumentFactory::RemoteLibraryDocumentFactory() {
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  centre.addObserver(this, kRemoteConnectionChosen, pf::Value(),
                     [this](const pf::Notification& n) { doConnectionSelectionChanged(n); });
  for (const char* name : kRemoteFavoriteNotifications)
    centre.addObserver(this, name, pf::Value(),
                       [this](const pf::Notification& n) { doConnectionFavoritesChanged(n); });
}

RemoteLibraryDocumentFactory::~RemoteLibraryDocumentFactory() {
  // The observer lambdas capture this, so they must be gone before the object is.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void RemoteLibraryDocumentFactory::createNewLibrary(pf::Object* sender) {
  auto* library = dynamic_cast<LibraryDocument*>(sender);
  // Held weakly: a window closed while the picker is open is not kept alive, and the later choice
  // then finds no target.
  m_pDoc = pf::Weak<LibraryDocument>(library ? library : remoteFactoryCurrentLibrary());
  ContentManagerFactory::shared().showConnectionPicker(this);
}

void RemoteLibraryDocumentFactory::doConnectionSelectionChanged(
    const pf::Notification& notification) {
  // A strong reference for the length of the handler, since m_pDoc is cleared below and the group
  // is opened only at the end.
  pf::Ref<LibraryDocument> target(m_pDoc.get());
  const pf::Value& object = notification.object();
  // An empty name or an object that is not a string returns before the choice is used up, so the
  // library goes on waiting.
  if (!target || !object.isString() || object.stringValue().empty()) return;
  // Whatever happens, the choice is used up.
  m_pDoc = nullptr;
  const std::optional<pf::String> chosen = pf::String::fromUtf8(object.stringValue());
  // A name that is not valid UTF-8 ends here, with the choice already spent and no favourite
  // added.
  if (!chosen) return;
  const pf::String& name = *chosen;
  try {
    Refloom::IConnectionService* connections = GetConnectionService();
    // FailOnError throws on a failure code, so the matching Release sits in a destructor that also
    // runs when the steps below fail.
    if (!connections) HVServices::FailOnError(HVServices::kErrGeneric);
    // The service is held while the favourite is added, so its list stays the engine's.
    connections->AddRef();
    struct Release {
      Refloom::IConnectionService* service;
      ~Release() { service->Release(); }
    } hold{connections};
    const std::wstring wide = Common::WideText(name);
    HVServices::FailOnError(connections->AddFavorite(wide.c_str()));
    // Posted only once the engine has accepted the favourite, and before the group opens; if
    // opening fails, the favourite stays.
    pf::NotificationCenter::defaultCenter().post("AddConnectionFavorite",
                                                 pf::Value(object.stringValue()));
    HVServices::FailOnError(target->display_asGroup_ofType(nullptr, name, kOnlineSearchGroup));
  } catch (...) {
    // FailOnError has queued the engine's message for an alert; nothing leaves the
    // notification.
    Common::LogCaught();
  }
}

// Stays empty although it also receives the notification posted above, so adding a favourite
// starts no further work here.
void RemoteLibraryDocumentFactory::doConnectionFavoritesChanged(const pf::Notification&) {}

bool RemoteLibraryDocumentFactory::validateMenuItem(pf::MenuItem& item) {
  // Other items are left enabled. This one needs a current library, which then decides for itself;
  // without one the item is disabled.
  if (item.action() != pf::Selector("createNewLibrary:")) return true;
  LibraryDocument* library = remoteFactoryCurrentLibrary();
  return library && library->validateControllerMenuItem(item) != 0;
}

const pf::MethodTable& RemoteLibraryDocumentFactory::classMethods() {
  using C = RemoteLibraryDocumentFactory;
  // The selector text must match the one compared in validateMenuItem, or the menu item would skip
  // its check.
  static const auto t = pf::MethodTable::of<C>(pf::Object::classMethods())
                            .action("createNewLibrary:", &C::createNewLibrary)
                            .method("validateMenuItem:", &C::validateMenuItem);
  return t;
}

const pf::MethodTable& RemoteLibraryDocumentFactory::methods() const {
  return classMethods();
}
