// The activity feed of a shared library, in a popover beside the groups pane's status row.
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/Sync/ActivityPopover.h"
#include "app/library/controllers/CLibraryController.h"

namespace {

// The account's set heads the groups pane; its second row is the sync status.
constexpr std::int64_t kActivityProfilePart = 4;
constexpr std::int64_t kActivityStatusRow = 1;

}  // namespace

void LibraryDocument::showActivityFeed_ofView(pf::Rect rect, pf::View& view) {
  if (m_activityPopover && m_activityPopover->popover()) m_activityPopover->popover()->close();
  m_activityPopover = ActivityPopover::init_from(libraryController(), this);
  if (m_activityPopover) m_activityPopover->showRelativeToRect_ofView(rect, view);
}

void LibraryDocument::OnActivityFeed(pf::Object*) {
  GroupsPaneController* pane = groupsViewController();
  GroupsView* view = pane ? pane->outline() : nullptr;
  if (!view) return;
  const long row = pane->PartCodesToViewRow_subpart(kActivityProfilePart, kActivityStatusRow);
  showActivityFeed_ofView(row >= 0 ? view->rectOfRow(row) : view->bounds(), *view);
}
