/*
 * Passes one registry to the five window controllers in turn, each adding its own windows to it.
 * Nothing is opened here, so this has to run before one of those windows is loaded by name.
 */
#include "app/library/Window/SubjectBib/SubjectBibWindows.h"

#include "app/library/Window/SubjectBib/OZSelectTermsController.h"
#include "app/library/Window/SubjectBib/OZSubjBibSetupController.h"
#include "app/library/Window/SubjectBib/OZSubjectBibliographyController.h"
#include "app/library/Window/SubjectBib/OZSubjectFieldsController.h"
#include "app/library/Window/SubjectBib/SubjectBibPrinting.h"

namespace Refloom::SubjectBibWindows {

void registerNibs(pf::NibRegistry& nibs) {
  OZSubjectFieldsController::registerNibs(nibs);
  OZSelectTermsController::registerNibs(nibs);
  OZSubjBibSetupController::registerNibs(nibs);
  OZSubjectBibliographyController::registerNibs(nibs);
  SubjectBibPreviewController::registerNibs(nibs);
}

}  // namespace Refloom::SubjectBibWindows
