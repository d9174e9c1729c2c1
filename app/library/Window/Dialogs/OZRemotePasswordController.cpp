/*
 * Shows a modal sign-in panel with fields for user name, password and group, and reports which
 * button ended it. Both buttons share one action, and the tag of the clicked button becomes the
 * stop code of the modal run and so the return value: 1 for OK, 0 for Cancel. The typed text stays
 * in the public fields, where the caller reads it after the call.
 */
#include "app/library/Window/Dialogs/OZRemotePasswordController.h"

#include "app/core/Common/Text/LocalString.h"
#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"

namespace {

// The action name must match the entry in methods(), and the tag is the answer the dialog returns.
pf::Ref<pf::Button> remoteDialogButton(pf::Object* target, const char* title, long tag, double x) {
  auto button = pf::make<pf::Button>(pf::Rect(x, 10, 90, 30), Common::localized(title));
  button->setTag(tag);
  button->setTarget(target);
  button->setAction("endWith:");
  return button;
}

}  // namespace

OZRemotePasswordController::OZRemotePasswordController() {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 360, 170));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Sign In"));
  userNameField = pf::make<pf::TextField>(pf::Rect(120, 130, 220, 22));
  userNameField->setIdentifier("userName");
  passwordField = pf::make<pf::TextField>(pf::Rect(120, 100, 220, 22));
  passwordField->setSecure(true);
  passwordField->setIdentifier("password");
  groupNameField = pf::make<pf::TextField>(pf::Rect(120, 70, 220, 22));
  groupNameField->setIdentifier("groupName");
  for (const auto& field : {userNameField, passwordField, groupNameField}) {
    field->setEditable(true);
    panel->contentView()->addSubview(field);
  }
  auto ok = remoteDialogButton(this, "OK", 1, 260);
  ok->setKeyEquivalent(u"\r");
  auto cancel = remoteDialogButton(this, "Cancel", 0, 160);
  cancel->setKeyEquivalent(u"\x1b");
  panel->contentView()->addSubviews({ok, cancel});
  setWindow(panel);
}

OZRemotePasswordController::~OZRemotePasswordController() = default;

long OZRemotePasswordController::showRemotePasswordDialog_bNeedsPwd_bNeedsGroup(bool needsUserName,
                                                                                bool needsPassword,
                                                                                bool needsGroup) {
  // Fields that are not needed are disabled but stay visible. Their text is not cleared, so
  // entries from an earlier run remain.
  userNameField->setEnabled(needsUserName);
  passwordField->setEnabled(needsPassword);
  groupNameField->setEnabled(needsGroup);
  pf::Window* w = window();
  // Without a window the answer is the same as for Cancel.
  if (!w) return 0;
  const long answer = pf::Application::shared().runModalForWindow(*w);
  // endWith only stops the modal run, so the panel is taken off the screen here for either answer.
  w->orderOut();
  return answer;
}

void OZRemotePasswordController::endWith(pf::Button* sender) {
  // A call without a sender counts as Cancel.
  pf::Application::shared().stopModalWithCode(sender ? sender->tag() : 0);
}

const pf::MethodTable& OZRemotePasswordController::methods() const {
  static const auto table =
      pf::MethodTable::of<OZRemotePasswordController>(pf::WindowController::classMethods())
          .action("endWith:", &OZRemotePasswordController::endWith);
  return table;
}
