#pragma once

#include <cstdint>

#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

// The dialog that confirms which of the references an online search found are retrieved:
// from and through which one, within the range the search offered, and whether the
// online results already there are cleared first (the preference
// "RemoteClearBeforeRetrieving" behind the check box).
class OZConfirmRemoteController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "ConfirmRemoteSearchDialog";

  OZConfirmRemoteController();
  ~OZConfirmRemoteController() override;

  // Runs the dialog application-modally; true when the user confirmed with OK. The caller
  // then reads the two fields and the check box.
  bool doModal_end_numberFound_disableDiscardCheck(std::int64_t start, std::int64_t end,
                                                   std::int64_t numberFound,
                                                   bool disableDiscardCheck);
  void onOKButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);

  pf::Ref<pf::Button> discardCheckBox;
  pf::Ref<pf::TextField> fromTextField;
  pf::Ref<pf::TextField> hostNamePlaceholder;
  pf::Ref<pf::TextField> throughTextField;
  std::int32_t minVal = 0;
  std::int32_t maxVal = 0;
  bool m_bOk = false;

  const pf::MethodTable& methods() const override;

 private:
  void endModal(bool ok);
};
