#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDbSyncActivity.h"
#include "pf/MethodTable.h"
#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Box.h"
#include "pf/ui/Color.h"
#include "pf/ui/Image.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/Popover.h"
#include "pf/ui/TextField.h"
#include "pf/ui/ViewController.h"

class LibraryDocument;

namespace Controller {
class CGeneralController;
}

// A row of the activity popover: a sync's header, the separator between two syncs, or an
// entry of the library's activity feed.
class ActivityDisplayItem : public pf::Object {
 public:
  bool header = false;
  bool spacer = false;
  bool canEdit = false;
  bool canSelect = false;
  bool postsAutogroup = false;
  std::int64_t index = -1;  // the entry's index in the found list; -1 for the others
  std::int64_t objectType = 0;
  std::int64_t activityType = 0;
  pf::String timestamp;
  pf::String displayText;
  Ovalith::CBasePtr<HVServices::IStringList> guids;
  Ovalith::CBasePtr<HVServices::IStringList> names;
};

// The cell of a row: the object kind's image, the text, and the separator line.
class ActivityTableCellView : public pf::View {
 public:
  ActivityTableCellView();

  pf::TextField* textField() const { return textField_.get(); }
  pf::Box* line() const { return line_.get(); }
  pf::Image* image() const { return image_.get(); }
  void setImage(const pf::Ref<pf::Image>& image) { image_ = image; }
  pf::Color* textColor() const { return textColor_.get(); }
  void setTextColor(const pf::Ref<pf::Color>& color) { textColor_ = color; }

  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;

 private:
  pf::Ref<pf::TextField> textField_;
  pf::Ref<pf::Box> line_;
  pf::Ref<pf::Image> image_;
  pf::Ref<pf::Color> textColor_;
};

// The activity feed of a shared library beside its status row: what the members did, a
// header per sync, newest first. Choosing an entry shows its objects in the library
// window and closes the popover. It asks the library controller for everything.
class ActivityPopover : public pf::ViewController,
                        public pf::OutlineViewDataSource,
                        public pf::OutlineViewDelegate {
 public:
  ActivityPopover();
  ~ActivityPopover() override;

  // A popover of the library's entries as they are now; none when its view was not made.
  static pf::Ref<ActivityPopover> init_from(Controller::CGeneralController* controller,
                                            LibraryDocument* document);
  void loadView() override;
  // Shows it on the right-hand side of the rectangle of the view, the list taking the keys.
  void showRelativeToRect_ofView(pf::Rect rect, pf::View& view);
  void createDisplayList();
  // Shows the selected entry's objects; the popover closes when the controller did.
  void openItem();
  void keyDown(const pf::Event& e) override;

  static std::string imageForObjectType(std::int64_t objectType);

  pf::Popover* popover() const { return m_popover.get(); }
  pf::OutlineView* outlineView() const { return m_outlineView.get(); }
  const std::vector<pf::Ref<ActivityDisplayItem>>& displayItems() const { return m_displayItems; }
  LibraryDocument* document() const { return m_pDocument.get(); }

  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::View> outlineView_viewForTableColumn_item(pf::OutlineView& outline,
                                                        pf::TableColumn* column,
                                                        pf::Object* item) override;
  bool outlineView_shouldSelectItem(pf::OutlineView& outline, pf::Object* item) override;
  void outlineViewSelectionDidChange();

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Ref<pf::Popover> m_popover;
  Controller::CGeneralController* m_pController = nullptr;  // not owned
  pf::Ref<LibraryDocument> m_pDocument;
  Ovalith::CBasePtr<Refloom::IDbSyncActivity::ISyncActivityList> m_pFoundItems;
  std::vector<pf::Ref<ActivityDisplayItem>> m_displayItems;
  pf::Weak<pf::OutlineView> m_outlineView;
  pf::Ref<pf::NotificationObservation> m_selectionObservation;
  pf::Ref<pf::NotificationObservation> m_closeObservation;
};
