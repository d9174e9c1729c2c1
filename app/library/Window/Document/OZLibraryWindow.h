#pragma once

#include <array>
#include <functional>
#include <optional>

#include "app/core/Window/OZNotifyingWindow.h"
#include "app/core/Window/OZRatingItemView.h"
#include "pf/Event.h"
#include "pf/MethodTable.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/DraggingDestination.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

// The window of a library. Option-Tab and Option-Shift-Tab move the keyboard focus through
// its four panes (groups, search, reference list, reference editor) and round again;
// Control-Tab is kept from the views. The groups pane is the window's own; the other three
// belong to the active tab and are asked for each time. A click on the stars of the
// reference its panes show writes the rating into the library at once. Files dropped on
// the window where no pane takes them go to the library document, which attaches them to
// the reference the quick-edit panel shows.
class OZLibraryWindow : public OZNotifyingWindow,
                        public OZWindowEventFilter,
                        public OZRatingSaveTarget,
                        public pf::DraggingDestination {
 public:
  enum Pane { kGroups = 0, kSearch, kReferenceList, kReferenceEditor, kPaneCount };
  static constexpr std::uint16_t kTabKeyCode = 48;

  using OZNotifyingWindow::OZNotifyingWindow;

  void setGroupsRootView(pf::View* view) { m_groupsRootView = pf::Weak<pf::View>(view); }
  // The keyboard target of the groups pane.
  void setGroupsView(pf::View* view) { m_groupsView = pf::Weak<pf::View>(view); }
  // The root views of the active tab's search, list and editor panes.
  std::function<std::array<pf::View*, 3>()> activeTabPanes;
  // The active tab's reference list, offered the keys while it has the keyboard; true
  // when it took the key.
  std::function<bool(const pf::Event&)> referenceListKeyFilter;

  // True when the window took the key event itself: the pane keys, and the keys the
  // reference list takes while it has the focus.
  bool filterWindowEvent(const pf::Event& e) override;
  void OnNextPane(pf::Object* sender);
  void OnPreviousPane(pf::Object* sender);
  void OnNavigateGroups(pf::Object* sender);
  // The context help's identity: that of the focused view or the nearest view around it
  // that has one; "Library" when none has.
  pf::String secretIdentity() const;
  // The pane holding the keyboard focus; kPaneCount for none.
  Pane focusedPane() const;
  // The window's field editor: made on the first request that may make it, then always the
  // same; printing from it prints the window. Null before it was made.
  pf::TextView* fieldEditor_forObject(bool create, pf::Object* object) override;
  // Writes the rating of the reference the quick-edit pane shows; false when there is none.
  std::optional<bool> saveRatingNow(OZRatingItemView& view, int value) override;

  pf::DragOperation draggingEntered(const pf::DraggingInfo& info) override;
  bool prepareForDragOperation(const pf::DraggingInfo& info) override;
  bool performDragOperation(const pf::DraggingInfo& info) override;

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  std::array<pf::View*, kPaneCount> paneRoots() const;
  bool focusPane(Pane pane);
  void movePaneFocus(int step);

  pf::Ref<pf::TextView> m_fieldEditor;
  pf::Weak<pf::View> m_groupsRootView;
  pf::Weak<pf::View> m_groupsView;
};
