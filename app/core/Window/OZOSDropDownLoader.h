#pragma once

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/View.h"
#include "pf/ui/ViewController.h"

namespace pf {
class NibRegistry;
}

// The owner through which a content manager loads "OutputStyleToolbarMenu", the quick
// search field of its toolbar, and reaches the field and the view that holds it.
class OZOSDropDownLoader : public pf::ViewController {
 public:
  static constexpr const char* kNibName = "OutputStyleToolbarMenu";

  OZOSDropDownLoader();
  ~OZOSDropDownLoader() override;

  pf::View* libSearchFieldView() const { return m_libSearchFieldView.get(); }
  void setLibSearchFieldView(pf::View* view) { m_libSearchFieldView = pf::Weak<pf::View>(view); }
  pf::SearchField* libSearchField() const { return m_libSearchField.get(); }
  void setLibSearchField(pf::SearchField* field) {
    m_libSearchField = pf::Weak<pf::SearchField>(field);
  }

  static void registerNibs(pf::NibRegistry& nibs);

 private:
  pf::Weak<pf::View> m_libSearchFieldView;
  pf::Weak<pf::SearchField> m_libSearchField;
};
