#pragma once

#include "pf/ui/ViewController.h"

// The preview pane's view controller: a choice in its style menu goes to the style
// manager.
class OZPreviewViewController : public pf::ViewController {
 public:
  using pf::ViewController::ViewController;

  // A style menu item makes its style the current one.
  void doStyleMenu(pf::Object* sender);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();
};
