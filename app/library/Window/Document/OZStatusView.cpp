/*
 * Shows either a status image or a text with a progress bar in one strip. Beginning progress hides
 * the image and shows the bar, ending it reverses that, and the calls between move the bar. Each
 * method tolerates a missing subview, because the view refers to its parts weakly.
 */
#include "app/library/Window/Document/OZStatusView.h"

#include <algorithm>

#include "app/core/Window/OZRatingImages.h"

OZStatusView::OZStatusView(pf::Rect frame)
    : pf::View(frame), m_image(OZRatingImages::imageNamed("status")) {}

pf::Ref<OZStatusView> OZStatusView::makeStatusLine(pf::Rect frame) {
  auto status = pf::make<OZStatusView>(frame);
  status->setIdentifier("StatusLine");
  const double h = frame.height();
  auto imageView = pf::make<pf::View>(pf::Rect(0, 0, frame.width(), h));
  imageView->setIdentifier("StatusImage");
  imageView->setAutoresizingMask(pf::View::WidthSizable);
  // At a width of 600 the text runs from 4 to 472 and the bar from 476 to 596, leaving 4 on either
  // side of it. The maximum keeps a narrow frame from giving a negative width.
  auto text = pf::make<pf::TextField>(pf::Rect(4, 0, std::max(0.0, frame.width() - 132), h));
  text->setIdentifier("StatusText");
  text->setEditable(false);
  text->setSelectable(false);
  text->setAutoresizingMask(pf::View::WidthSizable);
  auto progress = pf::make<pf::ProgressIndicator>(
      pf::Rect(std::max(0.0, frame.width() - 124), (h - 12) / 2, 120, 12));
  progress->setIdentifier("StatusProgress");
  progress->setAutoresizingMask(pf::View::MinXMargin);
  progress->setHidden(true);
  // The subview list is what keeps the three parts alive; the setters below store weak pointers
  // only.
  status->addSubviews({imageView, text, progress});
  status->setImageView(imageView.get());
  status->setTextField(text.get());
  status->setProgressIndicator(progress.get());
  return status;
}

void OZStatusView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  if (!m_image) return;
  context.drawImage(m_image, pf::Rect(pf::Point{}, bounds().size),
                    pf::CompositingOperation::SourceOver, 1.0, false);
}

void OZStatusView::beginProgress_nMax_strText(double min, double max, const pf::String& text) {
  if (pf::View* image = imageView()) image->setHidden(true);
  if (pf::TextField* field = textField()) field->setStringValue(text);
  pf::ProgressIndicator* bar = progressIndicator();
  if (!bar) return;
  if (min != max) {  // a NaN limit differs from everything
    bar->setIndeterminate(false);
    bar->setDoubleValue(min);
    bar->setMinValue(min);
    bar->setMaxValue(max);
  } else {
    // Equal limits, such as 0 and 0, give no range to measure against, so the bar spins instead.
    bar->setIndeterminate(true);
    bar->startAnimation();
  }
  bar->setHidden(false);
}

void OZStatusView::endProgress() {
  if (pf::TextField* field = textField()) field->setStringValue(pf::String());
  if (pf::ProgressIndicator* bar = progressIndicator()) {
    // Only the spinning form was started, so only that one is stopped.
    if (bar->isIndeterminate()) bar->stopAnimation();
    bar->setHidden(true);
  }
  if (pf::View* image = imageView()) image->setHidden(false);
}

void OZStatusView::incrementProgress() {
  if (pf::ProgressIndicator* bar = progressIndicator()) bar->incrementBy(1.0);
}

void OZStatusView::updateProgress(double value) {
  // Sets an absolute position, where the increment above adds one step to the present one.
  if (pf::ProgressIndicator* bar = progressIndicator()) bar->setDoubleValue(value);
}
