/*
 * Builds a small modal panel in code and lets the user narrow an offered range of references
 * before they are retrieved. One call fills the fields, keeps the offered range as limits and
 * blocks in the modal run, while the OK and Cancel buttons reach their handlers by selector name
 * through the method table. OK ends the run only after both numbers pass the checks, Cancel ends
 * it at once, and m_bOk carries the answer back to the blocked call.
 */
#include "app/library/Window/Dialogs/OZConfirmRemoteController.h"

#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "app/library/Window/List/OZIntegerFormatter.h"
#include "foundation/Common/Preferences.h"
#include "pf/MethodTable.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"

namespace {

pf::String confirmNumberText(std::int64_t n) {
  return pf::String::fromUtf8(std::to_string(n)).value_or(pf::String());
}

void confirmRangeAlert(const pf::String& message) {
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(message);
  (void)alert->addButtonWithTitle(Common::localized("OK"));
  (void)alert->runModal();
}

}  // namespace

OZConfirmRemoteController::OZConfirmRemoteController() {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 360, 170));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Confirm Retrieve"));
  hostNamePlaceholder = pf::make<pf::TextField>(pf::Rect(20, 130, 320, 22));
  fromTextField = pf::make<pf::TextField>(pf::Rect(120, 100, 80, 22));
  fromTextField->setIdentifier("from");
  fromTextField->setEditable(true);
  throughTextField = pf::make<pf::TextField>(pf::Rect(260, 100, 80, 22));
  throughTextField->setIdentifier("through");
  throughTextField->setEditable(true);
  discardCheckBox = pf::make<pf::Button>(pf::Rect(20, 60, 320, 22),
                                         Common::localized("Discard the current online results"));
  discardCheckBox->setButtonType(pf::ButtonType::Switch);
  discardCheckBox->setIdentifier("discard");
  panel->contentView()->addSubviews(
      {hostNamePlaceholder, fromTextField, throughTextField, discardCheckBox});
  // Each action string must match a name registered in methods(), which is how a click finds its
  // handler. Return stands for OK and Escape for Cancel.
  for (auto [title, action, x, key] : {std::tuple{"OK", "onOKButton:", 260.0, u"\r"},
                                       std::tuple{"Cancel", "onCancelButton:", 160.0, u"\x1b"}}) {
    auto button = pf::make<pf::Button>(pf::Rect(x, 10, 90, 30), Common::localized(title));
    button->setKeyEquivalent(key);
    button->setTarget(this);
    button->setAction(action);
    panel->contentView()->addSubview(button);
  }
  setWindow(panel);
}

OZConfirmRemoteController::~OZConfirmRemoteController() = default;

bool OZConfirmRemoteController::doModal_end_numberFound_disableDiscardCheck(
    std::int64_t start, std::int64_t end, std::int64_t numberFound, bool disableDiscardCheck) {
  pf::Window* w = window();
  if (!w) return false;
  auto formatter = pf::make<OZIntegerFormatter>();
  fromTextField->setFormatter(formatter);
  throughTextField->setFormatter(formatter);
  // Cleared before each run, so that a true left by an earlier run is not returned again.
  m_bOk = false;
  fromTextField->setStringValue(confirmNumberText(start));
  throughTextField->setStringValue(confirmNumberText(end));
  // The limits are 32-bit like the field values onOKButton compares them with, and like the %d
  // places in its range alert.
  minVal = static_cast<std::int32_t>(start);
  maxVal = static_cast<std::int32_t>(end);
  hostNamePlaceholder->setStringValue(
      pf::String::format(Common::localized("Found %d references."), static_cast<int>(numberFound)));
  // A disabled check box keeps whatever state it had, and onOKButton then leaves the preference
  // alone.
  discardCheckBox->setEnabled(!disableDiscardCheck);
  if (!disableDiscardCheck)
    discardCheckBox->setState(Common::Preferences::bRemoteClearBeforeRetrieving ? 1 : 0);
  (void)pf::Application::shared().runModalForWindow(*w);
  return m_bOk;
}

// Shared ending of both buttons. doModal ignores the code passed to the modal run and returns
// m_bOk instead.
void OZConfirmRemoteController::endModal(bool ok) {
  if (pf::Window* w = window()) w->orderOut();
  pf::Application::shared().stopModalWithCode(ok ? 1 : 0);
  m_bOk = ok;
}

void OZConfirmRemoteController::onOKButton(pf::Object*) {
  const auto through = static_cast<std::int32_t>(throughTextField->integerValue());
  const auto from = static_cast<std::int32_t>(fromTextField->integerValue());
  // With an offered range of 1 to 50, from 10 through 5 stops here, while from 0 through 20 passes
  // and fails the limit check below. Both cases return without endModal, so the panel stays open
  // for another try.
  if (through < from) {
    confirmRangeAlert(
        Common::localized("The through field cannot be smaller than the from field."));
    return;
  }
  // The order is already known to be right, so one test at each end is enough to keep both numbers
  // inside the limits.
  if (from < minVal || through > maxVal) {
    confirmRangeAlert(pf::String::format(Common::localized("Enter an integer between %d and %d."),
                                         minVal, maxVal));
    return;
  }
  if (discardCheckBox->isEnabled())
    (void)(Common::Preferences::bRemoteClearBeforeRetrieving = discardCheckBox->state() != 0);
  endModal(true);
}

void OZConfirmRemoteController::onCancelButton(pf::Object*) {
  endModal(false);
}

const pf::MethodTable& OZConfirmRemoteController::methods() const {
  static const auto table =
      pf::MethodTable::of<OZConfirmRemoteController>(pf::WindowController::classMethods())
          .action("onOKButton:", &OZConfirmRemoteController::onOKButton)
          .action("onCancelButton:", &OZConfirmRemoteController::onCancelButton);
  return table;
}
