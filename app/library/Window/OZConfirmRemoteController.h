#pragma once

#include <cstdint>

#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

// The dialog that confirms which of the references an online search found are retrieved:
// from and through which one, and whether found references already in the library are
// set aside. OK answers 1, Cancel 0.
class OZConfirmRemoteController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "ConfirmRemoteDialog";

  OZConfirmRemoteController();
  ~OZConfirmRemoteController() override;

  long doModal_end_numberFound_disableDiscardCheck(std::int64_t first, std::int64_t last,
                                                   std::int64_t found, bool disableDiscardCheck);
  void endWith(pf::Button* sender);

  pf::Ref<pf::TextField> fromTextField, throughTextField, foundTextField;
  pf::Ref<pf::Button> discardCheckBox;

  const pf::MethodTable& methods() const override;
};
