/*
 * Records the four distances between a subview's frame and its container's bounds, then applies
 * them again on each frame change of the container. Both views are held weakly, so either step
 * does nothing once one of them is gone.
 */
#include "app/core/Window/SplitterResizeHelper.h"

#include "pf/NotificationCenter.h"
#include "pf/Value.h"

SplitterResizeHelper::~SplitterResizeHelper() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void SplitterResizeHelper::awakeFromNib() {
  pf::View* sub = subview_.get();
  pf::View* super = superview_.get();
  if (!sub || !super) return;
  const pf::Rect b = super->bounds();
  const pf::Rect f = sub->frame();
  deltaLeft_ = f.minX();
  deltaTop_ = f.minY();
  // In a container 200 wide, a subview at x 10 and 150 wide has a right margin of 200 - 160 = 40;
  // at 300 wide it becomes 300 - 10 - 40 = 250 wide.
  deltaRight_ = b.width() - (f.minX() + f.width());
  deltaBottom_ = b.height() - (f.minY() + f.height());
  super->setPostsFrameChangedNotifications(true);
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::View::FrameDidChangeNotification, pf::Value(pf::Ref<pf::Object>(super)),
      [this](const pf::Notification&) { viewBoundsDidChange(); });
}

void SplitterResizeHelper::viewBoundsDidChange() {
  pf::View* sub = subview_.get();
  pf::View* super = superview_.get();
  if (!sub || !super) return;
  const pf::Rect b = super->bounds();
  sub->setFrame(pf::Rect(deltaLeft_, deltaTop_, b.width() - deltaLeft_ - deltaRight_,
                         b.height() - deltaTop_ - deltaBottom_));
}
