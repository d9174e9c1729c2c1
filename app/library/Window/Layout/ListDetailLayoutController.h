#pragma once

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/SplitViewController.h"

// The split of one reference-list tab: the list beside the reference detail pane, which
// alone can be closed. A closed detail pane remembers where its divider was, so that it
// opens again at the same place; widths given while it is closed wait for the next opening.
class ListDetailLayoutController : public pf::SplitViewController {
 public:
  ListDetailLayoutController();

  // Its split view draws the window's dividing-line colour.
  void loadView() override;

  pf::ViewController* referenceListContainerController() const { return list_.get(); }
  void setReferenceListContainerController(const pf::Ref<pf::ViewController>& vc) { list_ = vc; }
  pf::ViewController* referenceEditorContainerController() const { return detail_.get(); }
  void setReferenceEditorContainerController(const pf::Ref<pf::ViewController>& vc) {
    detail_ = vc;
  }
  pf::SegmentedControl* detailTabs() const { return detailTabs_.get(); }
  void setDetailTabs(pf::SegmentedControl* tabs) {
    detailTabs_ = pf::Weak<pf::SegmentedControl>(tabs);
  }
  double savedSize() const { return savedSize_; }
  void setSavedSize(double v) { savedSize_ = v; }

  // Items [list, detail]; only the detail can collapse.
  void viewDidLoad() override;
  void setThicknessLimits_minimumReferenceEditThickness(double listMinimum, double detailMinimum);

  // Also the actions "openDetail:" and "closeDetail:" (sender ignored).
  void openDetail();
  void closeDetail();
  bool detailIsOpen() const;
  double dividerPositionForDetailWidth(double width);
  double detailWidthForDividerPosition(double position);
  void setDetailWidth(double width);
  double detailWidth();
  long detailActiveTab() const;
  double minimumThickness();
  double maximumDetailsThickness();
  double dividerThickness();

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::SplitViewItem* listItem() const;
  pf::SplitViewItem* detailItem() const;
  double listWidth() const;

  double savedSize_ = 0;
  pf::Ref<pf::ViewController> list_;
  pf::Ref<pf::ViewController> detail_;
  pf::Weak<pf::SegmentedControl> detailTabs_;
};
