#include "app/library/Window/Layout/PDFSplitViewController.h"

void PDFSplitViewController::viewDidLoad() {
  if (pf::ViewController* pdf = pdf_.get())
    addSplitViewItem(pf::make<pf::SplitViewItem>(pf::Ref<pf::ViewController>(pdf)));
  pf::SplitViewController::viewDidLoad();
}
