/*
 * Gives TermListFieldHelper the functions that open the term lists window and the link dialog, so
 * code that knows only the helper can open them, and registers the nibs of these two and of the
 * dialogs that go with them.
 */
#include "app/library/Window/TermLists/TermListWindows.h"

#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/Window/TermLists/OZAddTermsFromFieldsController.h"
#include "app/library/Window/TermLists/OZEditJournalController.h"
#include "app/library/Window/TermLists/OZJournalListUpdateController.h"
#include "app/library/Window/TermLists/OZLinkFieldsWithTermListsController.h"
#include "app/library/Window/TermLists/OZNewTermController.h"
#include "app/library/Window/TermLists/OZTLNameController.h"
#include "app/library/Window/TermLists/OZTermListDialogController.h"

namespace Refloom::TermListWindows {

void Install() {
  // A reference to the helper's shared table, so the assignments below last after the return.
  // Install has to run before a command calls either function.
  TermListFieldHelper::Windows& windows = TermListFieldHelper::windows();
  windows.open = [](std::int32_t index, TermSRC* editor, std::int32_t tab) {
    (void)OZTermListDialogController::run(index, editor, tab);
  };
  windows.link = [] { (void)OZLinkFieldsWithTermListsController::run(); };
}

void registerNibs(pf::NibRegistry& nibs) {
  OZTermListDialogController::registerNibs(nibs);
  OZTLNameController::registerNibs(nibs);
  OZNewTermController::registerNibs(nibs);
  OZEditJournalController::registerNibs(nibs);
  OZLinkFieldsWithTermListsController::registerNibs(nibs);
  OZAddTermsFromFieldsController::registerNibs(nibs);
  OZJournalListUpdateController::registerNibs(nibs);
}

}  // namespace Refloom::TermListWindows
