#include "app/library/Window/Layout/ReferenceLayoutConfiguration.h"

void ReferenceLayoutConfiguration::setReference(pf::View* view, pf::View* container) {
  referenceView_ = pf::Weak<pf::View>(view);
  referenceContainer_ = pf::Weak<pf::View>(container);
}

void ReferenceLayoutConfiguration::setPDF(pf::View* view, pf::View* container) {
  PDFView_ = pf::Weak<pf::View>(view);
  PDFContainer_ = pf::Weak<pf::View>(container);
}

void ReferenceLayoutConfiguration::setControl(pf::View* view, pf::View* container) {
  controlView_ = pf::Weak<pf::View>(view);
  controlContainer_ = pf::Weak<pf::View>(container);
}

void ReferenceLayoutConfiguration::implement() {
  placeView(referenceView_.get(), referenceContainer_.get());
  placeView(PDFView_.get(), PDFContainer_.get());
  if (pf::Ref<pf::View> control{controlView_.get()}) {
    control->removeFromSuperview();
    placeView(control.get(), controlContainer_.get());
  }
}
