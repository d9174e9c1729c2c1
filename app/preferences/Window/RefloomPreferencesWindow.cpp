/*
 * Hands font changes and help-topic requests to the preferences controller, which is held weakly
 * and looked up anew on each call, and publishes both calls by name.
 */
#include "app/preferences/Window/RefloomPreferencesWindow.h"

#include "app/preferences/Window/PreferencesController.h"
#include "pf/MethodTable.h"

void RefloomPreferencesWindow::setFontChangeTarget(PreferencesController* target) {
  m_fontChangeTarget = pf::Weak<PreferencesController>(target);
}

void RefloomPreferencesWindow::changeFont(pf::Object* sender) {
  if (PreferencesController* target = m_fontChangeTarget.get()) target->changeFont(sender);
}

pf::String RefloomPreferencesWindow::secretIdentity() const {
  if (PreferencesController* target = m_fontChangeTarget.get()) return target->secretIdentity();
  return title();
}

const pf::MethodTable& RefloomPreferencesWindow::methods() const {
  // Built on the first call and then reused; it starts from the base window's table and adds these
  // two entries to it.
  static const auto t = pf::MethodTable::of<RefloomPreferencesWindow>(pf::Window::classMethods())
                            .action("changeFont:", &RefloomPreferencesWindow::changeFont)
                            .method("secretIdentity", &RefloomPreferencesWindow::secretIdentity);
  return t;
}
