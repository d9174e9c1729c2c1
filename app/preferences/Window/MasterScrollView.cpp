/*
 * Keeps a second table level with this scroll view. setSlaveTable subscribes to the bounds changes
 * of the clip view, and each change copies the visible origin to the slave's own clip view.
 */
#include "app/preferences/Window/MasterScrollView.h"

#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"

MasterScrollView::~MasterScrollView() {
  // The runtime may already be gone at shutdown, so it is checked before the default centre is
  // asked for.
  if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void MasterScrollView::setSlaveTable(pf::TableView* table) {
  m_slaveTable = pf::Weak<pf::TableView>(table);
  pf::ClipView* clip = contentView();
  if (!clip) return;
  clip->setPostsBoundsChangedNotifications(true);
  // Removed first, so that a second call leaves one observer and not two.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::View::BoundsDidChangeNotification, pf::Value(pf::Ref<pf::Object>(clip)),
      [this](const pf::Notification&) { reflectScrolledClipView(); });
}

void MasterScrollView::reflectScrolledClipView() {
  pf::TableView* slave = m_slaveTable.get();
  pf::ClipView* clip = contentView();
  if (!slave || !clip) return;
  auto* theirs = slave->enclosing<pf::ScrollView>();
  if (!theirs || !theirs->contentView()) return;
  theirs->contentView()->scrollToPoint(clip->documentVisibleRect().origin);
  theirs->reflectScrolledClipView(theirs->contentView());
}
