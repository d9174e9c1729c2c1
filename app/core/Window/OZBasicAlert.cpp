#include "app/core/Window/OZBasicAlert.h"

#include "pf/ui/Alert.h"

long OZBasicAlert(const pf::String& title, const pf::String& message,
                  const std::optional<pf::String>& defaultButton,
                  const std::optional<pf::String>& alternateButton,
                  const std::optional<pf::String>& otherButton) {
  // The classic panel shows its message as text, never as a format.
  return pf::Alert::runClassicPanel(title, message, defaultButton, alternateButton, otherButton);
}
