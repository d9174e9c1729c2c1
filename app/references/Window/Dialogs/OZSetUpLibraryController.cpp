/*
 * Builds the welcome window in code and brings it to the front. The constructor only passes on the
 * nib's name; buildWindow makes the window and its views and, in its connect step, hands them to
 * the controller, and windowDidLoad then shows the window. No command is carried out here: the
 * buttons only name the actions they send.
 */
#include "app/references/Window/Dialogs/OZSetUpLibraryController.h"

#include "app/core/Common/Text/LocalString.h"
#include "pf/ui/Window.h"

OZSetUpLibraryController::OZSetUpLibraryController() : pf::WindowController(kNibName) {}

void OZSetUpLibraryController::windowDidLoad() {
  pf::WindowController::windowDidLoad();
  showWindow(this);
  // window() is null when no window was set on the controller, so it is tested before use.
  if (pf::Window* w = window()) w->makeKeyAndOrderFront(this);
}

bool OZSetUpLibraryController::buildWindow(pf::NibContext& nib) {
  auto& owner = nib.owner<OZSetUpLibraryController>();
  // The layout keeps a side margin of 24: the right edges fall at 536, which is 560 - 24, as in
  // 286 + 250 and 436 + 100.
  auto window = nib.make<pf::Window>(pf::Rect(0, 0, 560, 300),
                                     pf::WindowStyleTitled | pf::WindowStyleClosable);
  window->setTitle(Common::localized("Set Up Your Library"));
  pf::View* content = window->contentView();

  auto heading =
      nib.make<pf::TextField>(pf::Rect(24, 244, 512, 28), Common::localized("Welcome to Refloom"));
  auto message = nib.make<pf::TextField>(pf::Rect(24, 150, 512, 84),
                                         Common::localized("IDS_SETUP_LIBRARY_MESSAGE"));
  for (auto* label : {heading.get(), message.get()}) {
    label->setEditable(false);
    label->setSelectable(false);
  }

  // The document commands go up the responder chain to the document controller.
  auto make =
      nib.make<pf::Button>(pf::Rect(24, 96, 250, 32), Common::localized("Create a New Library..."));
  make->setAction(pf::Selector("newDocument:"));
  make->setKeyEquivalent(u"\r");
  auto open = nib.make<pf::Button>(pf::Rect(286, 96, 250, 32),
                                   Common::localized("Open an Existing Library..."));
  open->setAction(pf::Selector("openDocument:"));
  auto close = nib.make<pf::Button>(pf::Rect(436, 20, 100, 28), Common::localized("Close"));
  // Unlike the two commands above, this one is aimed at the window itself, so it does not depend
  // on the responder chain.
  close->setTarget(window.get());
  close->setAction(pf::Selector("performClose:"));
  close->setKeyEquivalent(u"\x1b");

  content->addSubviews({heading, message, make, open, close});
  window->center();
  // The lambda holds the views by value, while the controller's outlets are weak and do not keep
  // them alive.
  nib.connect([&owner, window, heading, message, make, open, close] {
    owner.setWindow(window);
    owner.headingField = heading;
    owner.messageField = message;
    owner.newLibraryButton = make;
    owner.openLibraryButton = open;
    owner.closeButton = close;
  });
  return true;
}
