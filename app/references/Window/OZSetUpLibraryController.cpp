/*
 * Builds the library set-up window in code, titled, closable and 560 by 360, and makes it the
 * window of the nib's owner.
 */
#include "app/references/Window/OZSetUpLibraryController.h"

#include "pf/ui/Window.h"

bool OZSetUpLibraryController::buildWindow(pf::NibContext& nib) {
  auto& owner = nib.owner<OZSetUpLibraryController>();
  auto window = nib.make<pf::Window>(pf::Rect(0, 0, 560, 360),
                                     pf::WindowStyleTitled | pf::WindowStyleClosable);
  window->setTitle(pf::String(u"Set Up Your Library"));
  nib.connect([&owner, window] { owner.setWindow(window); });
  return true;
}
