/*
 * Runs a subject bibliography as a chain of modal steps, each deciding whether the next one opens.
 * doSubjectBibliography fills the shared settings and starts the chain, which goes through the
 * fields, the gathering and the terms to the window. Controllers are made on first need and kept
 * until closed() drops them. Later changes reach the open window as a notification on a centre of
 * their own.
 */
#include "app/library/Window/SubjectBib/OZSubjectBibliographyFactory.h"

#include <memory>

#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/library/Window/SubjectBib/OZSelectTermsController.h"
#include "app/library/Window/SubjectBib/OZSubjBibSetupController.h"
#include "app/library/Window/SubjectBib/OZSubjectBibliographyController.h"
#include "app/library/Window/SubjectBib/OZSubjectFieldsController.h"
#include "app/library/Window/SubjectBib/SubjectBibProgressWindow.h"
#include "pf/Runtime.h"

namespace {

// The factory of the current runtime, and the centre its windows hear each other on.
struct SharedSubjectBibliography {
  pf::Ref<OZSubjectBibliographyFactory> factory = pf::make<OZSubjectBibliographyFactory>();
  pf::NotificationCenter center;
};

SharedSubjectBibliography& sharedSubjectBibliography() {
  return pf::Runtime::current().obtain<SharedSubjectBibliography>(
      [] { return std::make_shared<SharedSubjectBibliography>(); });
}

}  // namespace

OZSubjectBibliographyFactory& OZSubjectBibliographyFactory::shared() {
  return *sharedSubjectBibliography().factory;
}

pf::NotificationCenter& OZSubjectBibliographyFactory::distributedCenter() {
  return sharedSubjectBibliography().center;
}

void OZSubjectBibliographyFactory::doSubjectBibliography(HVServices::IRecordList* records) {
  if (!records) return;
  SubjectBibController& c = SubjectBibController::GetInstance();
  c.Load();
  c.m_recordList = records;
  c.m_useRecordList = true;
  // The settings of the run are kept however it ends.
  struct SaveAtEnd {
    SubjectBibController& c;
    // Runs when an exception leaves showFields too; being made after Load, it saves nothing if
    // Load throws.
    ~SaveAtEnd() { c.Save(); }
  } save{c};
  shared().showFields();
}

void OZSubjectBibliographyFactory::showFields() {
  // True means cancelled or not shown, so nothing is gathered.
  if (OZSubjectFieldsController::DoSubjectFieldsDialog()) return;
  try {
    gatherTerms();
  } catch (short) {
    // The engine's failure is reported (FailOnError); the run ends with the terms it had.
    return;
  }
  showTerms();
}

void OZSubjectBibliographyFactory::gatherTerms() {
  // A local, so it is destroyed before showTerms runs, and also when GatherTerms throws.
  SubjectBibProgressWindow progress;
  SubjectBibController::GetInstance().GatherTerms(&progress);
}

void OZSubjectBibliographyFactory::showTerms() {
  if (!m_termsController) m_termsController = pf::make<OZSelectTermsController>();
  m_termsController->showDialog(this);
  if (!m_termsController || !m_termsController->doNext()) return;
  // With the window already open this is a Terms round: showDialog would run the window a second
  // time, so only the change is posted.
  if (!m_displayController)
    showDisplay();
  else
    distributedCenter().post(kLayoutTermsClicked);
}

void OZSubjectBibliographyFactory::showDisplay() {
  if (!m_displayController) m_displayController = pf::make<OZSubjectBibliographyController>();
  // closed() may clear the member while the dialog runs; this reference keeps the controller alive
  // until showDialog returns.
  pf::Ref<OZSubjectBibliographyController> keep = m_displayController;
  keep->showDialog(this);
}

void OZSubjectBibliographyFactory::showSetup() {
  if (!m_setupController) m_setupController = pf::make<OZSubjBibSetupController>();
  pf::Ref<OZSubjBibSetupController> keep = m_setupController;
  keep->showDialog(this);
  if (keep->doNext()) distributedCenter().post(kLayoutTermsClicked);
}

void OZSubjectBibliographyFactory::closed() {
  m_termsController = nullptr;
  m_displayController = nullptr;
  m_setupController = nullptr;
}
