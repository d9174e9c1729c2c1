/*
 * Shows a borderless picture window for a short time and offers two links on it, one to a web page
 * and one to the licence notices. registerNibs registers a builder that showAndBlow reaches
 * through ShowSplash, which loads the window on first use and keeps it for later ones. A timer, a
 * click on the picture and another window becoming key all lead to CloseSplash. The controller
 * refers to the window weakly and owns it through the loaded nib objects.
 */
#include "app/preferences/Window/OZSplashController.h"

#include <fstream>
#include <sstream>
#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "pf/Bundle.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/Workspace.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/NibRegistry.h"

namespace {

constexpr const char* kWebSite = "https://www.refloom.com/";

// Null when the bundle or the picture is missing; the window is then built at a fallback size and
// draws no picture.
pf::Ref<pf::Image> SplashImage() {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  auto path = bundle ? bundle->pathForResource("RefloomSplash", "png") : std::nullopt;
  return path ? pf::Image::byReferencingFile(path->string()) : nullptr;
}

// The licence notices of the components the program uses, from the resources.
pf::String LicenceNotices() {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  auto path = bundle ? bundle->pathForResource("Acknowledgements", "txt") : std::nullopt;
  if (!path) return pf::String();
  std::ifstream in(*path);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that cannot be opened, or whose bytes are not valid UTF-8, gives an empty text, and the
  // alert still appears.
  return pf::String::fromUtf8(text.str()).value_or(pf::String());
}

pf::Ref<pf::Button> SplashButton(pf::NibContext& nib, pf::Rect frame, const char* title,
                                 const char* action, OZSplashController& owner) {
  auto b = nib.make<pf::Button>(frame, Common::localized(title));
  b->setBordered(false);
  b->setTarget(&owner);
  b->setAction(pf::Selector(action));
  return b;
}

}  // namespace

OZSplashWindow::OZSplashWindow(pf::Rect contentRect)
    : pf::Window(contentRect, pf::WindowStyleBorderless) {
  setLevel(pf::StatusWindowLevel);
}

OZSplashImageView::OZSplashImageView(pf::Rect frame) : pf::View(frame) {}

void OZSplashImageView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  if (m_image) m_image->drawInRect(context, bounds());
}

void OZSplashImageView::mouseDown(const pf::Event&) {
  // The view holds its controller weakly, so a click after the controller is gone does nothing.
  if (OZSplashController* c = myController.get()) c->CloseSplash(this);
}

OZSplashController::OZSplashController() = default;

OZSplashController::~OZSplashController() {
  // Both the timer and the observer refer to this object, so they are ended before it goes away.
  if (m_timer) m_timer->invalidate();
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void OZSplashController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<OZSplashController>();
    pf::Ref<pf::Image> picture = SplashImage();
    // The picture decides the window's size; 480 by 300 stands in when it is absent or invalid.
    const pf::Size size = picture && picture->isValid() ? picture->size() : pf::Size{480, 300};
    auto window = nib.make<OZSplashWindow>(pf::Rect(0, 0, size.width, size.height));
    window->setTitle(pf::String(u"Refloom"));
    auto image = nib.make<OZSplashImageView>(pf::Rect(0, 0, size.width, size.height));
    image->setImage(picture);
    image->setController(&owner);
    auto link = SplashButton(nib, pf::Rect(16, 12, 150, 20), "www.refloom.com", "openLink:", owner);
    // Placed from the right edge: at a width of 480 the button starts at 314 and ends at 464, the
    // same 16 points from the edge as the link on the left.
    auto acknowledge = SplashButton(nib, pf::Rect(size.width - 166, 12, 150, 20),
                                    "Acknowledgements", "showAcknkowledgments:", owner);
    // The picture fills the whole window, so it comes first and the buttons lie over it; otherwise
    // it would take their clicks.
    window->contentView()->addSubviews({image, link, acknowledge});
    // ShowSplash tests splashWindow as soon as the load returns, so it depends on this connection
    // to tell a usable load from a failed one.
    nib.connect([&owner, window, acknowledge] {
      owner.splashWindow = pf::Weak<pf::Window>(window.get());
      owner.acknowledgeButton = pf::Weak<pf::Button>(acknowledge.get());
    });
    return true;
  });
}

void OZSplashController::showAndBlow(pf::Object*) {
  // Holds the controller until the timer is stored, even if showing the splash makes others
  // release it.
  pf::Ref<pf::Object> keep(this);
  ShowSplash(this);
  m_timer =
      pf::Timer::scheduled(kSecondsShown, this, pf::Selector("CloseSplash:"), pf::Value(), false);
}

void OZSplashController::ShowSplash(pf::Object*) {
  if (!splashWindow.get()) {
    pf::NibObjects objects = pf::NibRegistry::shared().load(kNibName, *this);
    // A load that returns objects but has not connected the window counts as a failure too.
    if (!objects || !splashWindow.get()) {
      pf::Runtime::current().log("Load of Splash Window NIB failed");
      return;
    }
    // These references keep the window alive; without them the weak splashWindow would become
    // null.
    m_nibObjects = std::move(objects.objects);
  }
  pf::Window* w = splashWindow.get();
  w->center();
  w->makeKeyAndOrderFront(this);
  // Watching starts only after the splash has been brought to the front, so that step cannot close
  // it. The handler captures a bare this, which holds because both CloseSplash and the destructor
  // remove the observer.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::Window::DidBecomeKeyNotification, pf::Value(),
      [this](const pf::Notification& n) { someOtherWindowPoppedUp(n); });
}

void OZSplashController::CloseSplash(pf::Object*) {
  pf::Ref<pf::Object> keep(this);
  // The observer goes first: closing this window can make another one key, and that notice would
  // call CloseSplash again from within itself.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  if (pf::Window* w = splashWindow.get()) w->close();
}

void OZSplashController::someOtherWindowPoppedUp(const pf::Notification&) {
  CloseSplash(this);
}

void OZSplashController::openLink(pf::Object*) {
  (void)pf::Workspace::shared().openURL(Common::LocalString(kWebSite));
}

void OZSplashController::showAcknkowledgments(pf::Object*) {
  auto alert = pf::make<pf::Alert>();
  alert->setAlertStyle(pf::AlertStyle::Informational);
  alert->addButtonWithTitle(Common::localized("OK"));
  alert->setMessageText(Common::localized("Uses Open Source code"));
  alert->setInformativeText(LicenceNotices());
  (void)alert->runModal();
}

const pf::MethodTable& OZSplashController::classMethods() {
  // The selector strings, odd spelling included, must equal those used by registerNibs and by the
  // timer.
  static const auto t =
      pf::MethodTable::of<OZSplashController>(pf::Object::classMethods())
          .action("showAndBlow:", &OZSplashController::showAndBlow)
          .action("ShowSplash:", &OZSplashController::ShowSplash)
          .action("CloseSplash:", &OZSplashController::CloseSplash)
          .action("openLink:", &OZSplashController::openLink)
          .action("showAcknkowledgments:", &OZSplashController::showAcknkowledgments);
  return t;
}

const pf::MethodTable& OZSplashController::methods() const {
  return classMethods();
}
