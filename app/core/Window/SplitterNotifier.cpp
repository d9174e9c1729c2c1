/*
 * Subscribes to a container view's frame changes and has the split view adjust its panes on each
 * one. The callback captures a raw this, so the destructor must remove the observer.
 */
#include "app/core/Window/SplitterNotifier.h"

#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/SplitView.h"

SplitterNotifier::~SplitterNotifier() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void SplitterNotifier::awakeFromNib() {
  pf::View* super = superview_.get();
  if (!splitter_.get() || !super) return;
  super->setPostsFrameChangedNotifications(true);
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::View::FrameDidChangeNotification, pf::Value(pf::Ref<pf::Object>(super)),
      [this](const pf::Notification&) { viewBoundsDidChange(); });
}

void SplitterNotifier::viewBoundsDidChange() {
  // The weak reference may have emptied since awakeFromNib; the cast then gives null and nothing
  // happens.
  if (auto* split = dynamic_cast<pf::SplitView*>(splitter_.get())) split->adjustSubviews();
}
