/*
 * Builds a 420 by 32 view holding one switch button, and answers whether the copy option is on by
 * reading that button's state when asked.
 */
#include "app/references/Window/Fields/LinkToPdfAccViewCtrlr.h"

#include "app/core/Common/Text/LocalString.h"
#include "pf/ui/Button.h"
#include "pf/ui/View.h"

LinkToPdfAccViewCtrlr::LinkToPdfAccViewCtrlr()
    : m_accView(pf::make<pf::View>(pf::Rect(0, 0, 420, 32))),
      m_createRelativeLink(
          pf::make<pf::Button>(pf::Rect(12, 6, 396, 20),
                               Common::localized("Copy the file into the library's data folder"))) {
  m_createRelativeLink->setButtonType(pf::ButtonType::Switch);
  m_accView->addSubview(m_createRelativeLink);
}

LinkToPdfAccViewCtrlr::~LinkToPdfAccViewCtrlr() = default;

pf::View* LinkToPdfAccViewCtrlr::accView() const {
  return m_accView.get();
}

pf::Button* LinkToPdfAccViewCtrlr::createRelativeLink() const {
  return m_createRelativeLink.get();
}

bool LinkToPdfAccViewCtrlr::copiesIntoDataFolder() const {
  // No copy of the state is kept, so the answer follows the button's latest click as long as this
  // object holds the button.
  return m_createRelativeLink->state() == pf::OnState;
}
