#pragma once

#include "app/core/Controllers/SharedGroupParams.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/ui/StackView.h"
#include "pf/ui/ViewController.h"

// The panel the reference list shows for shared groups: one link per shared group of the
// display; a click opens that group through the window's group controller.
class OZSharedGroupsViewController : public pf::ViewController {
 public:
  void loadView() override;
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

  // Keeps a copy of the display and makes its links anew.
  void displaySharedGroups(const DisplaySharedGroupsParams* params);
  // The link's tag is its item's index in the kept display.
  void openSharedGroup(pf::Object* sender);

  ISharedGroupOpener* sharedGroupController() const { return m_sharedGroupController; }
  void setSharedGroupController(ISharedGroupOpener* controller) {
    m_sharedGroupController = controller;
  }
  pf::StackView* stackView() const { return m_stackView.get(); }
  void setStackView(pf::StackView* view) { m_stackView = pf::Weak<pf::StackView>(view); }

  const DisplaySharedGroupsParams& displaySharedGroupsParams() const {
    return m_displaySharedGroupsParams;
  }

 private:
  DisplaySharedGroupsParams m_displaySharedGroupsParams;
  ISharedGroupOpener* m_sharedGroupController = nullptr;  // not owned
  pf::Weak<pf::StackView> m_stackView;
};
