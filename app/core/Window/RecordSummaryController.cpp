#include "app/core/Window/RecordSummaryController.h"

#include "pf/MethodTable.h"

RecordSummaryController::RecordSummaryController(Controller::CGeneralController* summary)
    : OZSummaryWindowController(kNibName, 57,
                                {{12, "Times Cited:"},
                                 {13, "Added to Library:"},
                                 {14, "Last Updated:"},
                                 {15, "Fields Used:"},
                                 {16, "Groups:"}},
                                summary) {}

void RecordSummaryController::registerNibs(pf::NibRegistry& nibs) {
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
