/*
 * Sets up a summary window by giving the shared base class its nib name, settings code and
 * labelled string numbers. Both ways of creating it end in the constructor taking a Request, and
 * button clicks come back through the method table to the base class's OK and copy handlers.
 */
#include "app/core/Window/RecordSummaryController.h"

#include "app/core/Controllers/CGeneralController.h"
#include "pf/MethodTable.h"

// A null summary is passed on as null instead of being converted. The empty Request only selects
// the other constructor.
RecordSummaryController::RecordSummaryController(Controller::CGeneralController* summary)
    : RecordSummaryController(summary ? summary->AsBaseController() : nullptr, Request{}) {}

pf::Ref<RecordSummaryController> RecordSummaryController::forRequest(
    Controller::CBaseController* summary) {
  return pf::make<RecordSummaryController>(summary, Request{});
}

RecordSummaryController::RecordSummaryController(Controller::CBaseController* summary, Request)
    : OZSummaryWindowController(kNibName, 57,
                                {{12, "Times Cited:"},
                                 {13, "Added to Library:"},
                                 {14, "Last Updated:"},
                                 {15, "Fields Used:"},
                                 {16, "Groups:"}},
                                summary) {}

void RecordSummaryController::registerNibs(pf::NibRegistry& nibs) {
  // The name must be the one given to the base constructor, and the two action names must match
  // those registered in methods(), or the buttons find no handler.
  nibs.add(kNibName, [](pf::NibContext& nib) {
    return buildWindow(nib, "Reference Summary", "oOnBnClickedOk:", "onBnClickedCopy:");
  });
}

const pf::MethodTable& RecordSummaryController::methods() const {
  static const auto t = pf::MethodTable::of<RecordSummaryController>(pf::Object::classMethods())
                            .action("oOnBnClickedOk:", &RecordSummaryController::oOnBnClickedOk)
                            .action("onBnClickedCopy:", &RecordSummaryController::onBnClickedCopy);
  return t;
}
