#pragma once

#include "app/core/Window/LayoutConfiguration.h"
#include "pf/Weak.h"

// An arrangement of a reference's panes: the reference, its PDF and the pane controls, each
// moved into its container on the configuration's tab. Without a container for the controls
// they stay out of the window.
class ReferenceLayoutConfiguration : public LayoutConfiguration {
 public:
  void setReference(pf::View* view, pf::View* container);
  void setPDF(pf::View* view, pf::View* container);
  void setControl(pf::View* view, pf::View* container);

  void implement() override;

 private:
  pf::Weak<pf::View> referenceView_, referenceContainer_;
  pf::Weak<pf::View> PDFView_, PDFContainer_;
  pf::Weak<pf::View> controlView_, controlContainer_;
};
