#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Controller {

// One alert of a controller, as the bridge shows it.
struct AlertContent {
  struct Button {
    std::wstring title;
    std::int32_t result = 0;
  };
  std::wstring messageText;
  // Shown below the message; in the scrolling form it fills a scroll view that
  // never wraps lines (the alert then has no informative text of its own).
  std::wstring informativeText;
  bool scrolling = false;
  std::vector<Button> buttons;  // the first is the default
  std::int32_t style = 0;       // 0 warning, 1 informational, 2 critical
};

// Shows an alert and answers the result code of the pressed button, or nothing
// when no alert could be made. The window layer installs one that builds real
// alert views; until then (and headless) alerts are put to the runtime's user
// agent, with the scrolling form's text as informative text of an alert that
// has an accessory.
using AlertPresenter = std::function<std::optional<std::int32_t>(const AlertContent&)>;
// Null restores the user-agent presenter.
void SetAlertPresenter(AlertPresenter presenter);
std::optional<std::int32_t> PresentAlert(const AlertContent& content);

}  // namespace Controller
