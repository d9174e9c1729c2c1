#pragma once

#include "app/core/Window/OZSummaryWindowController.h"

// The summary of the whole library: name, location, date, counts, most used reference
// types, attachments, figures and the three term lists (display strings 0 to 11 of the
// settings with code 58). Nib "LibrarySummary".
class LibrarySummaryController : public OZSummaryWindowController {
 public:
  static constexpr const char* kNibName = "LibrarySummary";

  explicit LibrarySummaryController(Controller::CGeneralController* summary);
  // The window the library window shows when the summary controller (as the controller bus
  // passes it) asks for it.
  static pf::Ref<LibrarySummaryController> forRequest(Controller::CBaseController* summary);
  struct Request {};
  LibrarySummaryController(Controller::CBaseController* summary, Request);

  void onOKHit(pf::Object* sender) { onOK(sender); }
  void onCopyHit(pf::Object* sender) { onCopy(sender); }
  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
};
