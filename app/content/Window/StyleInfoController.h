#pragma once

#include <functional>

#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Weak.h"

namespace pf {
class Box;
class Button;
class View;
}  // namespace pf

// The style panel of the style manager and picker: its box shows either the style's
// information or its preview, as the toggle of each window mode says.
class StyleInfoController : public pf::Object {
 public:
  void setInfoBox(pf::Box* box) { m_infoBox = pf::Weak<pf::Box>(box); }
  void setStyleInfoView(pf::View* view) { m_styleInfoView = pf::Weak<pf::View>(view); }
  void setStylePreviewView(pf::View* view) { m_stylePreviewView = pf::Weak<pf::View>(view); }
  void setStyleToggles(pf::Button* manager, pf::Button* picker);
  // Told each time the preview comes into view (the window makes it then).
  void setOnPreviewShown(std::function<void()> shown) { m_onPreviewShown = std::move(shown); }

  // The information shown, both toggles visible.
  void initialSetup();
  void OnStyleInfo(pf::Object* sender);
  void OnStylePreview(pf::Object* sender);
  // A toggle that is on shows the preview, otherwise the information.
  void OnStyleViewToggle(pf::Object* sender);
  bool showsPreview() const;

  const pf::MethodTable& methods() const override;

 private:
  void show(pf::View* view);

  pf::Weak<pf::Box> m_infoBox;
  pf::Weak<pf::View> m_styleInfoView;
  pf::Weak<pf::View> m_stylePreviewView;
  pf::Weak<pf::Button> m_styleToggleManager;
  pf::Weak<pf::Button> m_styleTogglePicker;
  std::function<void()> m_onPreviewShown;
};
