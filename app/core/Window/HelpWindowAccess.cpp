/*
 * Answers the help context's questions about the program's windows and passes help that could not
 * be opened on to HelpTextWindow. Once install has handed an instance to the shared context, the
 * calls arrive through the OZHelpWindowAccess interface.
 */
#include "app/core/Window/HelpWindowAccess.h"

#include <memory>

#include "Coreshelf/OZHelpContext.h"
#include "app/core/Window/HelpTextWindow.h"
#include "pf/HelpBook.h"
#include "pf/ui/Application.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

void HelpWindowAccess::install() {
  OZHelpContext::shared().setWindowAccess(std::make_shared<HelpWindowAccess>());
}

pf::Object* HelpWindowAccess::keyWindow() {
  // Asks for an application without requiring one; with none, there is no window to report.
  pf::Application* app = pf::Application::sharedIfAny();
  return app ? app->keyWindow() : nullptr;
}

pf::Object* HelpWindowAccess::mainWindow() {
  pf::Application* app = pf::Application::sharedIfAny();
  return app ? app->mainWindow() : nullptr;
}

pf::Object* HelpWindowAccess::windowController(pf::Object& window) {
  // The interface passes plain objects, so anything that is not a window answers null.
  auto* w = dynamic_cast<pf::Window*>(&window);
  return w ? w->windowController() : nullptr;
}

std::string HelpWindowAccess::title(pf::Object& window) {
  auto* w = dynamic_cast<pf::Window*>(&window);
  return w ? w->title().utf8().value_or(std::string()) : std::string();
}

void HelpWindowAccess::helpNotOpened(const std::string& book, const std::string& anchor) {
  // If the book has no page for the anchor, the user is told nothing.
  if (const auto page = pf::HelpBook::pageForAnchor(book, anchor)) HelpTextWindow::offer(*page);
}
