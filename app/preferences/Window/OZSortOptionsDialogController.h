#pragma once

#include <array>

#include "app/core/SortSpec.h"
#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/WindowController.h"

// The sort order sheet: up to five levels, each a sort field and its direction, and the
// locale whose collation orders the text (the engine's locales, and "System Default" where
// the caller offers it). It shows a copy of the caller's order; OK builds a new order
// (sortSpec) and ends with 1, Cancel ends with 0. An order's locale the engine does not list
// is shown as it is and kept by OK.
class OZSortOptionsDialogController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "SortOptionsDialog";
  static constexpr int kLevels = 5;

  // The dialog over a copy of the order; "System Default" is offered as a locale when
  // permitted. Never null.
  static pf::Ref<OZSortOptionsDialogController> sortOptionsDialogController_permitDefaultLocale(
      const SortSpec& spec, bool permitDefaultLocale);
  static pf::Ref<OZSortOptionsDialogController> sortOptionsDialogController(const SortSpec& spec);

  OZSortOptionsDialogController(const SortSpec& spec, bool permitDefaultLocale);
  ~OZSortOptionsDialogController() override;

  // Runs the window on the parent's behalf and answers the button's code.
  long runSheet(pf::Window* parent);
  // The order built by OK.
  const SortSpec& sortSpec() const { return m_outputSortSpec; }

  void onOKButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);

  // A level's field (0 for "None") and, when it has one, its direction as the controls show.
  static HVServices::FieldID getSortFieldfromPopup_andButton_withAscending(
      const pf::PopUpButton& popup, const pf::PopUpButton& order, bool& ascending);
  // Shows a field (the popup keeps its item when none stands for it) and its direction.
  static void setSortPopup_andButton_fromField_withAscending(pf::PopUpButton& popup,
                                                             pf::PopUpButton& order,
                                                             HVServices::FieldID field,
                                                             bool ascending);

  pf::Ref<pf::PopUpButton> languagePopup;
  std::array<pf::Ref<pf::PopUpButton>, kLevels> sortFields;
  // Two items each: ascending (index 0) and descending (index 1).
  std::array<pf::Ref<pf::PopUpButton>, kLevels> sortOrders;

  const pf::MethodTable& methods() const override;

 private:
  void loadPopups();
  void LoadLocalesPopup();
  // The locale shown at first: the order's own (added when the engine does not list it).
  void initLocale();
  void reloadData();

  bool m_bUseDefaultLocale;
  SortSpec m_inputSortSpec;
  SortSpec m_outputSortSpec;
};
