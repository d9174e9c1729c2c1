#pragma once

#include "pf/Weak.h"
#include "pf/ui/SplitViewController.h"

// The reference list column: a reference toolbar of fixed height above the reference table,
// with a search toolbar (also of fixed height) between them while it is shown.
class ReferenceSplitViewController : public pf::SplitViewController {
 public:
  ReferenceSplitViewController() : pf::SplitViewController(false) {}

  void setReferenceToolbarController(pf::ViewController* vc) {
    toolbar_ = pf::Weak<pf::ViewController>(vc);
  }
  void setReferenceSearchToolbarController(pf::ViewController* vc) {
    searchToolbar_ = pf::Weak<pf::ViewController>(vc);
  }
  void setReferenceTableViewController(pf::ViewController* vc) {
    table_ = pf::Weak<pf::ViewController>(vc);
  }

  // Items [toolbar, table].
  void viewDidLoad() override;
  void showSearchToolbar(pf::Object* sender = nullptr);
  void hideSearchToolbar(pf::Object* sender = nullptr);
  // Shows the search toolbar and moves the keyboard focus into it.
  void OnNavigateSearch(pf::Object* sender = nullptr);

 private:
  pf::Weak<pf::ViewController> toolbar_;
  pf::Weak<pf::ViewController> searchToolbar_;
  pf::Weak<pf::ViewController> table_;
};
