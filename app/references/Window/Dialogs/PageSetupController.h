#pragma once

#include "pf/Weak.h"
#include "pf/print/PrintOperation.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/WindowController.h"

// The page set-up of the program's printing: the paper and its orientation, chosen in a
// modal panel and kept in the shared print information that every print uses.
class PageSetupController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "PageSetup";
  static void registerNibs(pf::NibRegistry& nibs);

  PageSetupController();
  // Shows the panel over the shared print information; OK changes it. Answers 1 for OK, 0
  // for Cancel, -1001 when the panel could not be made.
  long runPageLayout(pf::print::PrintInfo& info);

  pf::PopUpButton* paperPopup() const { return m_paper.get(); }
  pf::PopUpButton* orientationPopup() const { return m_orientation.get(); }
  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  pf::Weak<pf::PopUpButton> m_paper;
  pf::Weak<pf::PopUpButton> m_orientation;
};
