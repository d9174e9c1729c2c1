/*
 * Shows the online search manager's text in a window and copies it again only when it has changed.
 * The manager's callback, the pop-up's action and the opening of the window all lead to
 * OnUpdateStatus, which compares length and pop-up index with those last shown. The three view
 * fields are set when the window is built and dropped when it closes, so a null m_window is what
 * "closed" means throughout. The menu item's title carries state too: validateMenuItem sets it and
 * OnShowConnectionStatus reads it to choose between showing and hiding.
 */
#include "app/search/Window/ConnectionStatusController.h"

#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "app/search/COnlineSearchMgr.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Weak.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

using Common::localized;

// Keeps the shared instance for the runtime's life.
struct SharedConnectionStatus {
  pf::Ref<ConnectionStatusController> controller = pf::make<ConnectionStatusController>();
};

}  // namespace

ConnectionStatusController& ConnectionStatusController::shared() {
  return *pf::Runtime::current()
              .obtain<SharedConnectionStatus>(
                  [] { return std::make_shared<SharedConnectionStatus>(); })
              .controller;
}

ConnectionStatusController::ConnectionStatusController() {
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  // No window is loaded yet, so none can be named here. Each handler picks out its own window with
  // isStatusWindow.
  centre.addObserver(this, pf::Window::WillCloseNotification, pf::Value(),
                     [this](const pf::Notification& n) { doWindowWillClose(n); });
  centre.addObserver(this, pf::Window::DidBecomeMainNotification, pf::Value(),
                     [this](const pf::Notification& n) { windowDidBecomeMain(n); });
  centre.addObserver(this, pf::Window::DidResignMainNotification, pf::Value(),
                     [this](const pf::Notification& n) { windowDidResignMain(n); });
  // The manager says when its texts grew; the window follows while it is open.
  COnlineSearchMgr::GetInstance().onStatusChanged =
      [weak = pf::Weak<ConnectionStatusController>(this)] {
        // The manager keeps this callback after the controller is gone, since the destructor does
        // not take it back. The weak reference then fails to lock and the call does nothing.
        if (pf::Ref<ConnectionStatusController> status = weak.lock())
          status->OnUpdateStatus(nullptr);
      };
}

ConnectionStatusController::~ConnectionStatusController() {
  // The observers hold a plain `this`, so they must be removed before the object goes.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void ConnectionStatusController::OnShowConnectionStatus(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  // The item reads "Hide Connection Status" while the window is open (validateMenuItem);
  // any other title, the main menu's first one among them, shows it.
  const bool show = !item || item->title() != localized("Hide Connection Status");
  if (!show) {
    // Closing sends the will-close notification, and doWindowWillClose then clears m_window while
    // close() is still running. This second reference keeps the window alive until the call
    // returns.
    pf::Ref<pf::Window> closing = m_window;
    if (closing) closing->close();
    m_window = nullptr;
    return;
  }
  if (!m_window) {
    // A load can succeed without having connected the window, so both are tested.
    if (!pf::NibRegistry::shared().load(kNibName, *this) || !m_window)
      pf::Runtime::current().log("Load of ConnectionStatusWindow NIB failed");
    // The new text view is empty. No selected item has index -1, so the update below fills the
    // view even if the manager's text is as long as the last one shown.
    m_nStatusLength = 0;
    m_shownType = -1;
  }
  OnUpdateStatus(nullptr);
  if (m_window) {
    m_window->center();
    m_window->makeKeyAndOrderFront(nullptr);
  }
}

void ConnectionStatusController::OnUpdateStatus(pf::Object*) {
  // While the window is closed the manager's calls end here.
  if (!m_window || !m_statusType || !m_statusMsg) return;
  const long index = m_statusType->indexOfSelectedItem();
  // Any index other than that of the raw records, no selection included, shows the log.
  const auto type = index == COnlineSearchMgr::kRawRecords ? COnlineSearchMgr::kRawRecords
                                                           : COnlineSearchMgr::kStatusLog;
  const COnlineSearchMgr& manager = COnlineSearchMgr::GetInstance();
  // Asking for the length first spares copying and converting the whole text on each call. With
  // the same item selected, 120 after 120 stops below, while 150 after 120 goes on.
  const std::uint64_t length = manager.GetStatusLength(type);
  // The length alone would keep the other text's when the pop-up changed to one as long.
  if (length == m_nStatusLength && index == m_shownType) return;
  m_nStatusLength = length;
  m_shownType = index;
  // Text that cannot be converted is shown as empty.
  m_statusMsg->setString(pf::String::fromWide(manager.GetStatus(type)).value_or(pf::String()));
}

// The window is known by its title and not by m_window, so this also works once that field has
// been cleared. The key must stay the same as the one buildWindow uses for the title.
bool ConnectionStatusController::isStatusWindow(const pf::Notification& notification) const {
  auto* window = dynamic_cast<pf::Window*>(notification.object().objectValue().get());
  return window && window->title() == localized("Remote Status");
}

void ConnectionStatusController::doWindowWillClose(const pf::Notification& notification) {
  if (!isStatusWindow(notification)) return;
  // All three go together: a view kept past this point would belong to a closed window.
  m_window = nullptr;
  m_statusType = nullptr;
  m_statusMsg = nullptr;
}

void ConnectionStatusController::retitleCloseItem(const char* key) {
  pf::Menu* bar = pf::Application::shared().mainMenu();
  // Each step may find nothing, such as a menu bar with fewer than two items or a menu without the
  // tagged item. The title then stays as it is.
  pf::MenuItem* file = bar && bar->numberOfItems() > 1 ? bar->itemAtIndex(1) : nullptr;
  pf::Menu* menu = file ? file->submenu() : nullptr;
  if (pf::MenuItem* close = menu ? menu->itemWithTag(kCloseItemTag) : nullptr)
    close->setTitle(localized(key));
}

// Works as a pair with windowDidResignMain, which puts the plain title back when another window
// takes over.
void ConnectionStatusController::windowDidBecomeMain(const pf::Notification& notification) {
  if (isStatusWindow(notification)) retitleCloseItem("Close Status");
}

void ConnectionStatusController::windowDidResignMain(const pf::Notification& notification) {
  if (isStatusWindow(notification)) retitleCloseItem("Close");
}

bool ConnectionStatusController::validateMenuItem(pf::MenuItem& item) {
  // OnShowConnectionStatus compares the title with the same localized key, so a change of the
  // "Hide" text must be made in both places.
  if (item.action() == pf::Selector("OnShowConnectionStatus:"))
    item.setTitle(localized(m_window ? "Hide Connection Status" : "Show Connection Status"));
  return true;
}

bool ConnectionStatusController::buildWindow(pf::NibContext& nib) {
  auto& owner = nib.owner<ConnectionStatusController>();
  auto window = nib.make<pf::Window>(pf::Rect(0, 0, 520, 360), pf::WindowStyleTitled |
                                                                   pf::WindowStyleClosable |
                                                                   pf::WindowStyleResizable);
  window->setTitle(localized("Remote Status"));
  auto type = nib.make<pf::PopUpButton>(pf::Rect(20, 324, 200, 24));
  // In the order of the manager's kinds of text.
  type->addItemsWithTitles({localized("Raw Records"), localized("Status Log")});
  // The index needs its item, so this follows the adding of the titles.
  type->selectItemAtIndex(COnlineSearchMgr::kStatusLog);
  type->setTarget(&owner);
  type->setAction(pf::Selector("OnUpdateStatus:"));
  auto text = nib.make<pf::TextView>(pf::Rect(0, 0, 480, 296));
  text->setEditable(false);
  auto scroll = nib.make<pf::ScrollView>(pf::Rect(20, 16, 480, 296));
  scroll->setDocumentView(text);
  window->contentView()->addSubviews({type, scroll});
  nib.connect([&owner, window, type, text] {
    owner.m_window = window;
    owner.m_statusType = type;
    owner.m_statusMsg = text;
  });
  return true;
}

const pf::MethodTable& ConnectionStatusController::classMethods() {
  using C = ConnectionStatusController;
  // The names must match the selectors used in buildWindow and validateMenuItem, since actions are
  // found by name.
  static const auto t = pf::MethodTable::of<C>(pf::Object::classMethods())
                            .action("OnShowConnectionStatus:", &C::OnShowConnectionStatus)
                            .action("OnUpdateStatus:", &C::OnUpdateStatus)
                            .method("validateMenuItem:", &C::validateMenuItem);
  return t;
}

const pf::MethodTable& ConnectionStatusController::methods() const {
  return classMethods();
}
