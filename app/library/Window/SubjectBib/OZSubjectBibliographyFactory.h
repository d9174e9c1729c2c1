#pragma once

#include "HVServices/IRecordList.h"
#include "pf/NotificationCenter.h"
#include "pf/Object.h"
#include "pf/Ref.h"

class OZSelectTermsController;
class OZSubjBibSetupController;
class OZSubjectBibliographyController;

// A subject bibliography from the library window's command to its end: the settings
// loaded, the window's references handed to the controller, the fields dialog, the terms
// gathered, the terms dialog, the subject bibliography window (with its Terms and Layout
// rounds), then the settings saved. Every dialog is modal, so a run is one command.
class OZSubjectBibliographyFactory : public pf::Object {
 public:
  // Posted (no object) on the factory's own centre when the terms or the layout changed:
  // the open window generates its text again.
  static constexpr const char* kLayoutTermsClicked = "LayoutTermsClicked";

  static OZSubjectBibliographyFactory& shared();
  // The centre of LayoutTermsClicked, apart from the application's own.
  static pf::NotificationCenter& distributedCenter();

  // The whole run over the references the window shows.
  static void doSubjectBibliography(HVServices::IRecordList* records);

  // The fields dialog; unless cancelled, the gathering and the terms dialog.
  void showFields();
  void gatherTerms();
  // The terms dialog; on OK the window, or (open already) a new generation of it.
  void showTerms();
  void showDisplay();
  // The layout dialog; on OK a new generation of the window.
  void showSetup();
  // The window closed: its dialogs go, and the next run makes them anew.
  void closed();

  OZSelectTermsController* termsController() const { return m_termsController.get(); }
  OZSubjectBibliographyController* displayController() const { return m_displayController.get(); }
  OZSubjBibSetupController* setupController() const { return m_setupController.get(); }

 private:
  pf::Ref<OZSelectTermsController> m_termsController;
  pf::Ref<OZSubjectBibliographyController> m_displayController;
  pf::Ref<OZSubjBibSetupController> m_setupController;
};
