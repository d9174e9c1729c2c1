#include "app/library/Window/Layout/ReferenceSplitViewController.h"

#include "pf/ui/Window.h"

namespace {

// An item that keeps its view's height.
pf::Ref<pf::SplitViewItem> fixedHeightItem(pf::ViewController& vc) {
  auto item = pf::make<pf::SplitViewItem>(pf::Ref<pf::ViewController>(&vc));
  const double height = vc.view() ? vc.view()->frame().height() : 0;
  item->setMinimumThickness(height);
  item->setMaximumThickness(height);
  return item;
}

}  // namespace

void ReferenceSplitViewController::viewDidLoad() {
  if (pf::ViewController* toolbar = toolbar_.get()) addSplitViewItem(fixedHeightItem(*toolbar));
  if (pf::ViewController* table = table_.get())
    addSplitViewItem(pf::make<pf::SplitViewItem>(pf::Ref<pf::ViewController>(table)));
  pf::SplitViewController::viewDidLoad();
}

void ReferenceSplitViewController::showSearchToolbar(pf::Object*) {
  pf::ViewController* search = searchToolbar_.get();
  if (!search || splitViewItemForViewController(search)) return;
  std::size_t index = 0;
  if (pf::ViewController* toolbar = toolbar_.get())
    for (std::size_t i = 0; i < splitViewItems().size(); ++i)
      if (splitViewItems()[i]->viewController() == toolbar) index = i + 1;
  insertSplitViewItem(fixedHeightItem(*search), index);
}

void ReferenceSplitViewController::hideSearchToolbar(pf::Object*) {
  pf::ViewController* search = searchToolbar_.get();
  if (pf::SplitViewItem* item = search ? splitViewItemForViewController(search) : nullptr)
    removeSplitViewItem(*item);
}

void ReferenceSplitViewController::OnNavigateSearch(pf::Object*) {
  showSearchToolbar();
  pf::ViewController* search = searchToolbar_.get();
  pf::View* view = search ? search->view() : nullptr;
  if (!view || !view->window()) return;
  if (pf::View* next = view->nextKeyView()) (void)view->window()->makeFirstResponder(next);
}
