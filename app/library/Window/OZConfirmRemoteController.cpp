/*
 * Builds a modal panel in code that shows how many references were found, lets the user edit the
 * first and last number of a range, and offers to discard duplicates. The constructor makes the
 * controls once; a modal run refills the text, then waits until a button's action stops it with
 * that button's tag, which becomes the return value. The edited values stay in the controls after
 * the panel is hidden.
 */
#include "app/library/Window/OZConfirmRemoteController.h"

#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"

OZConfirmRemoteController::OZConfirmRemoteController() {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 360, 170));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Confirm Retrieve"));
  foundTextField = pf::make<pf::TextField>(pf::Rect(20, 130, 320, 22));
  fromTextField = pf::make<pf::TextField>(pf::Rect(120, 100, 80, 22));
  fromTextField->setIdentifier("from");
  fromTextField->setEditable(true);
  throughTextField = pf::make<pf::TextField>(pf::Rect(260, 100, 80, 22));
  throughTextField->setIdentifier("through");
  throughTextField->setEditable(true);
  discardCheckBox = pf::make<pf::Button>(pf::Rect(20, 60, 320, 22),
                                         Common::localized("Discard duplicate references"));
  discardCheckBox->setButtonType(pf::ButtonType::Switch);
  panel->contentView()->addSubviews(
      {foundTextField, fromTextField, throughTextField, discardCheckBox});
  // The tag is the modal answer: Return gives 1 through OK, Escape gives 0 through Cancel.
  for (auto [title, tag, x, key] :
       {std::tuple{"OK", 1L, 260.0, u"\r"}, std::tuple{"Cancel", 0L, 160.0, u"\x1b"}}) {
    auto button = pf::make<pf::Button>(pf::Rect(x, 10, 90, 30), Common::localized(title));
    button->setTag(tag);
    button->setKeyEquivalent(key);
    button->setTarget(this);
    button->setAction("endWith:");
    panel->contentView()->addSubview(button);
  }
  setWindow(panel);
}

OZConfirmRemoteController::~OZConfirmRemoteController() = default;

long OZConfirmRemoteController::doModal_end_numberFound_disableDiscardCheck(
    std::int64_t first, std::int64_t last, std::int64_t found, bool disableDiscardCheck) {
  fromTextField->setStringValue(pf::String::fromUtf8(std::to_string(first)).value_or(pf::String()));
  throughTextField->setStringValue(
      pf::String::fromUtf8(std::to_string(last)).value_or(pf::String()));
  foundTextField->setStringValue(
      pf::String::format(Common::localized("%ld references found"), static_cast<long>(found)));
  // Only the enabled state is set, so a check mark from an earlier run stays.
  discardCheckBox->setEnabled(!disableDiscardCheck);
  pf::Window* w = window();
  // No window gives the same answer as Cancel.
  if (!w) return 0;
  const long answer = pf::Application::shared().runModalForWindow(*w);
  // The button action only stops the modal loop, so the panel is hidden here.
  w->orderOut();
  return answer;
}

// A null sender counts as Cancel.
void OZConfirmRemoteController::endWith(pf::Button* sender) {
  pf::Application::shared().stopModalWithCode(sender ? sender->tag() : 0);
}

const pf::MethodTable& OZConfirmRemoteController::methods() const {
  static const auto table =
      pf::MethodTable::of<OZConfirmRemoteController>(pf::WindowController::classMethods())
          .action("endWith:", &OZConfirmRemoteController::endWith);
  return table;
}
