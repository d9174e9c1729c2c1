/*
 * Places a library's search, list and preview views in their containers and switches the search
 * area between its simple and advanced forms. The setters just record weak references, so they
 * have to run before implement, which adds these views to the panes its base class places. The two
 * search actions share searchLayout.
 */
#include "app/library/Window/Layout/LibraryLayoutConfiguration.h"

#include "pf/MethodTable.h"

void LibraryLayoutConfiguration::setSearch(pf::View* searchView, pf::View* advancedSearchView,
                                           pf::View* container) {
  searchView_ = pf::Weak<pf::View>(searchView);
  advancedSearchView_ = pf::Weak<pf::View>(advancedSearchView);
  searchContainer_ = pf::Weak<pf::View>(container);
}

void LibraryLayoutConfiguration::setLibrary(pf::View* view, pf::View* container) {
  libraryView_ = pf::Weak<pf::View>(view);
  libraryContainer_ = pf::Weak<pf::View>(container);
}

void LibraryLayoutConfiguration::setPreview(pf::View* view, pf::View* container) {
  previewView_ = pf::Weak<pf::View>(view);
  previewContainer_ = pf::Weak<pf::View>(container);
}

void LibraryLayoutConfiguration::implement() {
  ReferenceLayoutConfiguration::implement();
  // A strong reference is held because removal from the superview may drop the last owner. The
  // simple view is the one placed here.
  if (pf::Ref<pf::View> search{searchView_.get()}) {
    search->removeFromSuperview();
    placeView(search.get(), searchContainer_.get());
  }
  placeView(libraryView_.get(), libraryContainer_.get());
  placeView(previewView_.get(), previewContainer_.get());
}

void LibraryLayoutConfiguration::searchLayout(bool advanced) {
  pf::Ref<pf::View> simple{searchView_.get()};
  pf::Ref<pf::View> advancedView{advancedSearchView_.get()};
  // Both views must exist, or the area stays as it is.
  if (!simple || !advancedView) return;
  simple->removeFromSuperview();
  advancedView->removeFromSuperview();
  pf::View* container = searchContainer_.get();
  if (!container) return;
  pf::View& shown = advanced ? *advancedView : *simple;
  pf::Rect frame = container->bounds();
  // The shown view takes the container's width, but its height is 30 for the simple form and its
  // own present height for the advanced one.
  frame.size.height = advanced ? advancedView->frame().height() : kSimpleSearchHeight;
  shown.setFrame(frame);
  container->addSubview(pf::Ref<pf::View>(&shown));
}

const pf::MethodTable& LibraryLayoutConfiguration::classMethods() {
  static const auto table =
      pf::MethodTable::of<LibraryLayoutConfiguration>(pf::Object::classMethods())
          .action("simpleSearchLayout:", &LibraryLayoutConfiguration::simpleSearchLayout)
          .action("advancedSearchLayout:", &LibraryLayoutConfiguration::advancedSearchLayout);
  return table;
}

const pf::MethodTable& LibraryLayoutConfiguration::methods() const {
  return classMethods();
}
