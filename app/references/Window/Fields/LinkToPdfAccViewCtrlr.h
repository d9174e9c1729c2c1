#pragma once

#include "pf/Object.h"
#include "pf/Ref.h"

namespace pf {
class Button;
class View;
}  // namespace pf

// The attach panel's accessory: one check box, on when the chosen file is copied into the
// library's data folder (a relative link) rather than linked where it lies.
class LinkToPdfAccViewCtrlr : public pf::Object {
 public:
  LinkToPdfAccViewCtrlr();
  ~LinkToPdfAccViewCtrlr() override;

  pf::View* accView() const;
  pf::Button* createRelativeLink() const;
  bool copiesIntoDataFolder() const;

 private:
  pf::Ref<pf::View> m_accView;
  pf::Ref<pf::Button> m_createRelativeLink;
};
