/*
 * Supplies what the general summary window needs to show a whole library: the nib name, the
 * settings code and the numbered labels go to the base class, while the nib and the method table
 * tie the two buttons to their handlers. Both ways of creating it end in the constructor that
 * takes a Request.
 */
#include "app/core/Window/LibrarySummaryController.h"

#include "app/core/Controllers/CGeneralController.h"
#include "pf/MethodTable.h"

// Converts to the base controller type, keeping null as null, and delegates. The empty Request
// argument only selects the other constructor.
LibrarySummaryController::LibrarySummaryController(Controller::CGeneralController* summary)
    : LibrarySummaryController(summary ? summary->AsBaseController() : nullptr, Request{}) {}

pf::Ref<LibrarySummaryController> LibrarySummaryController::forRequest(
    Controller::CBaseController* summary) {
  return pf::make<LibrarySummaryController>(summary, Request{});
}

LibrarySummaryController::LibrarySummaryController(Controller::CBaseController* summary, Request)
    : OZSummaryWindowController(kNibName, 58,
                                {{0, "Library:"},
                                 {1, "Location:"},
                                 {2, "Last Modified:"},
                                 {3, "References:"},
                                 {4, "Groups:"},
                                 {5, "Reference Types Used:"},
                                 {6, "Most Used Reference Types:"},
                                 {7, "File Attachments:"},
                                 {8, "Figures:"},
                                 {9, "Authors Term List:"},
                                 {10, "Journals Term List:"},
                                 {11, "Keywords Term List:"}},
                                summary) {}

void LibrarySummaryController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    // These selector names must match the ones in methods(), since the buttons reach their
    // handlers by name.
    return buildWindow(nib, "Library Summary", "onOKHit:", "onCopyHit:");
  });
}

const pf::MethodTable& LibrarySummaryController::methods() const {
  // Built on the first call and then shared by all instances.
  static const auto t = pf::MethodTable::of<LibrarySummaryController>(pf::Object::classMethods())
                            .action("onOKHit:", &LibrarySummaryController::onOKHit)
                            .action("onCopyHit:", &LibrarySummaryController::onCopyHit);
  return t;
}
