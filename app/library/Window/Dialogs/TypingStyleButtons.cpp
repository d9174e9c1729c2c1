/*
 * Sets a row of style buttons from a matching row of flags, pairing them by index.
 */
#include "app/library/Window/Dialogs/TypingStyleButtons.h"

#include <cstddef>

#include "pf/ui/Button.h"

void TypingStyleButtons::show(const Row& buttons, const States& on) {
  for (std::size_t s = 0; s < buttons.size(); ++s)
    if (pf::Button* button = buttons[s]) button->setState(on[s] ? pf::OnState : pf::OffState);
}
