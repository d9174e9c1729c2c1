#pragma once

#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Window.h"

class PreferencesController;

// The preferences window: the font panel's changes and the help topic go to the
// preferences controller, its font-change target.
class RefloomPreferencesWindow : public pf::Window {
 public:
  using pf::Window::Window;

  PreferencesController* fontChangeTarget() const { return m_fontChangeTarget.get(); }
  void setFontChangeTarget(PreferencesController* target);
  // Forwarded to the target; nothing without one.
  void changeFont(pf::Object* sender);
  // The target's help topic; the window's title without a target.
  pf::String secretIdentity() const;

  const pf::MethodTable& methods() const override;

 private:
  pf::Weak<PreferencesController> m_fontChangeTarget;
};
