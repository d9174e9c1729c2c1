#pragma once

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Image.h"
#include "pf/ui/Responder.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace pf {
class Button;
class NibRegistry;
class Notification;
class Timer;
}  // namespace pf

class OZSplashController;

// The splash's window: borderless, above ordinary and floating windows, never key.
class OZSplashWindow : public pf::Window {
 public:
  explicit OZSplashWindow(pf::Rect contentRect);
  bool hasShadow() const { return true; }
  double alphaValue() const { return 1.0; }
};

// The splash's picture; a click anywhere on it closes the splash.
class OZSplashImageView : public pf::View {
 public:
  explicit OZSplashImageView(pf::Rect frame);
  void setImage(const pf::Ref<pf::Image>& image) { m_image = image; }
  pf::Image* image() const { return m_image.get(); }
  void setController(OZSplashController* c) { myController = pf::Weak<OZSplashController>(c); }

  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
  void mouseDown(const pf::Event& e) override;

  pf::Weak<OZSplashController> myController;

 private:
  pf::Ref<pf::Image> m_image;
};

// The splash window shown when the application has finished launching: it closes after
// five seconds, at a click on its picture, as soon as any window becomes key, or when
// the application is about to ask for a folder.
class OZSplashController : public pf::Responder {
 public:
  static constexpr double kSecondsShown = 5;
  static constexpr const char* kNibName = "Refloom Splash";

  OZSplashController();
  ~OZSplashController() override;

  // Shows the splash and schedules CloseSplash: after five seconds.
  void showAndBlow(pf::Object* sender);
  // Loads the nib when needed, centres the splash, brings it to the front and watches for
  // any window becoming key.
  void ShowSplash(pf::Object* sender);
  // Stops observing and closes the splash; again, it changes nothing.
  void CloseSplash(pf::Object* sender);
  void someOtherWindowPoppedUp(const pf::Notification& n);
  // The product's web site in the browser.
  void openLink(pf::Object* sender);
  // The open-source components' licence notices, in an alert.
  void showAcknkowledgments(pf::Object* sender);

  pf::Window* window() const { return splashWindow.get(); }

  // Builds the splash window's nib.
  static void registerNibs(pf::NibRegistry& nibs);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

  pf::Weak<pf::Window> splashWindow;
  pf::Weak<pf::Button> acknowledgeButton;

 private:
  pf::Ref<pf::Timer> m_timer;
  // The nib's objects, kept while the controller lives.
  std::vector<pf::Ref<pf::Object>> m_nibObjects;
};
