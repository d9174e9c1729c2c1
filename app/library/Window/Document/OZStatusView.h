#pragma once

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

// The library window's status line: the status image while nothing runs, else a text
// with a progress bar.
class OZStatusView : public pf::View {
 public:
  // Loads the image named "status" (none when the resource is missing).
  explicit OZStatusView(pf::Rect frame = {});

  // The status line as the window's interface builds it: image, text and progress.
  static pf::Ref<OZStatusView> makeStatusLine(pf::Rect frame);

  // Draws the image at the origin, taking as much of it as the bounds cover.
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;

  // Different limits (or one that is not a number) give a determinate bar at the minimum;
  // equal ones a spinning bar.
  void beginProgress_nMax_strText(double min, double max, const pf::String& text);
  void endProgress();
  void incrementProgress();
  void updateProgress(double value);

  pf::Image* image() const { return m_image.get(); }
  pf::View* imageView() const { return m_imageView.get(); }
  void setImageView(pf::View* v) { m_imageView = pf::Weak<pf::View>(v); }
  pf::TextField* textField() const { return m_textField.get(); }
  void setTextField(pf::TextField* v) { m_textField = pf::Weak<pf::TextField>(v); }
  pf::ProgressIndicator* progressIndicator() const { return m_progressIndicator.get(); }
  void setProgressIndicator(pf::ProgressIndicator* v) {
    m_progressIndicator = pf::Weak<pf::ProgressIndicator>(v);
  }

 private:
  pf::Ref<pf::Image> m_image;
  pf::Weak<pf::View> m_imageView;
  pf::Weak<pf::TextField> m_textField;
  pf::Weak<pf::ProgressIndicator> m_progressIndicator;
};
