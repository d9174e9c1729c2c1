#pragma once

#include "app/core/Window/OZSummaryWindowController.h"

// The summary of the selected reference: times cited, dates added and updated, fields
// used and groups (display strings 12 to 16 of the settings with code 57). Nib
// "RecordSummary".
class RecordSummaryController : public OZSummaryWindowController {
 public:
  static constexpr const char* kNibName = "RecordSummary";

  explicit RecordSummaryController(Controller::CGeneralController* summary);
  // The window the library window shows when the summary controller (as the controller bus
  // passes it) asks for it.
  static pf::Ref<RecordSummaryController> forRequest(Controller::CBaseController* summary);
  struct Request {};
  RecordSummaryController(Controller::CBaseController* summary, Request);

  void oOnBnClickedOk(pf::Object* sender) { onOK(sender); }
  void onBnClickedCopy(pf::Object* sender) { onCopy(sender); }
  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
};
