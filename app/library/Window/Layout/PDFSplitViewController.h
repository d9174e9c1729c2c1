#pragma once

#include "pf/Weak.h"
#include "pf/ui/SplitViewController.h"

// The reference panel's PDF pane: one pane holding the PDF viewer.
class PDFSplitViewController : public pf::SplitViewController {
 public:
  PDFSplitViewController() : pf::SplitViewController(false) {}

  void setPdfViewController(pf::ViewController* vc) { pdf_ = pf::Weak<pf::ViewController>(vc); }
  void viewDidLoad() override;

 private:
  pf::Weak<pf::ViewController> pdf_;
};
