#pragma once

#include "app/library/Window/Layout/ReferenceLayoutConfiguration.h"

// An arrangement of a library's panes: a reference's panes, the search area (simple or
// advanced search), the reference list and the preview.
class LibraryLayoutConfiguration : public ReferenceLayoutConfiguration {
 public:
  static constexpr double kSimpleSearchHeight = 30;

  void setSearch(pf::View* searchView, pf::View* advancedSearchView, pf::View* container);
  void setLibrary(pf::View* view, pf::View* container);
  void setPreview(pf::View* view, pf::View* container);

  void implement() override;
  // The actions "simpleSearchLayout:" and "advancedSearchLayout:" (sender ignored).
  void simpleSearchLayout() { searchLayout(false); }
  void advancedSearchLayout() { searchLayout(true); }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void searchLayout(bool advanced);

  pf::Weak<pf::View> searchView_, advancedSearchView_, searchContainer_;
  pf::Weak<pf::View> libraryView_, libraryContainer_;
  pf::Weak<pf::View> previewView_, previewContainer_;
};
