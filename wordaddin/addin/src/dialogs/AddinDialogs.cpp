/*
 * Connects the add-in's dialogs when it loads and takes them down when it unloads. Loading
 * registers the windows' builders, sends help requests to the command layer, creates the shared
 * URL manager and gives the document layer a factory for progress windows. That factory wraps a
 * window controller in a presenter, so the document layer can report progress without knowing the
 * window.
 */
#include "wordaddin/addin/src/dialogs/AddinDialogs.h"

#include <memory>

#include "pf/ui/NibRegistry.h"
#include "pf/ui/ProgressIndicator.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/dialogs/CategoriesDialog.h"
#include "wordaddin/addin/src/dialogs/EditCitationDialog.h"
#include "wordaddin/addin/src/dialogs/ExportLibraryDialog.h"
#include "wordaddin/addin/src/dialogs/FormatBibliographyDialog.h"
#include "wordaddin/addin/src/dialogs/NoteAndPrompts.h"
#include "wordaddin/addin/src/dialogs/PreferencesDialog.h"
#include "wordaddin/addin/src/dialogs/RetractionAlertDialog.h"
#include "wordaddin/addin/src/dialogs/RetractionViews.h"
#include "wordaddin/addin/src/dialogs/SearchDialogs.h"
#include "wordaddin/dialogs/DialogDisplay.h"
#include "wordaddin/dialogs/LoginDialogs.h"
#include "wordaddin/dialogs/ModalDialog.h"
#include "wordaddin/dialogs/ProgressDialog.h"
#include "wordaddin/dialogs/SecurityScopedURLManager.h"
#include "wordaddin/dialogs/StyledTextConversion.h"
#include "wordaddin/document/WTProgress.h"

namespace CocoaDialogs {

namespace {

// The document layer's progress windows, shown through the progress controller.
class ProgressPresenter : public CProgressDlg::Presenter {
 public:
  explicit ProgressPresenter(pf::Ref<ProgressDialogController> c) : c_(std::move(c)) {}
  void Show() override { c_->showWindow(); }
  void SetRange(int minimum, int maximum) override { c_->setRange_max(minimum, maximum); }
  void SetStatus(const CString& status) override { c_->setStatus(ToNSString(status)); }
  void SetValue(int value) override {
    // The bar may be missing, and a value is then dropped.
    if (pf::ProgressIndicator* bar = c_->progressIndicator()) bar->setDoubleValue(value);
  }
  bool Poll() override { return c_->pumpMessages(); }
  void Close() override { c_->destroyWindow(); }
  void Hide() override { c_->hideWindow(); }
  void SetIndeterminate(bool on) override { c_->setIndeterminate(on); }

 private:
  // Held for the presenter's whole life, so the window's controller stays alive between the calls.
  pf::Ref<ProgressDialogController> c_;
};

std::unique_ptr<CProgressDlg::Presenter> MakeProgressPresenter() {
  pf::Ref<ProgressDialogController> controller = ProgressDialogController::create();
  // A null result tells the caller that there is no progress window to show.
  if (!controller) return nullptr;
  if (pf::Window* w = controller->window()) WT::FormatWindowTitle(*w);
  return std::make_unique<ProgressPresenter>(std::move(controller));
}

}  // namespace

void InstallAddinDialogs(bool install) {
  if (!install) {
    // The factory goes first, so that no new progress window is made while the rest is taken down.
    CProgressDlg::SetPresenterFactory(nullptr);
    SetDialogHelp(nullptr);
    SecurityScopedURLManager::destroySharedInstance();
    CloseDialogDisplay();
    return;
  }
  pf::NibRegistry& nibs = pf::NibRegistry::shared();
  RegisterRetractionNibs(nibs);
  RegisterSearchDialogNibs(nibs);
  RegisterEditCitationNibs(nibs);
  RegisterFormatBibliographyNibs(nibs);
  RegisterCategoriesNibs(nibs);
  RegisterPreferencesNibs(nibs);
  RegisterNoteNibs(nibs);
  RegisterExportLibraryNibs(nibs);
  RegisterRetractionAlertNibs(nibs);
  RegisterLoginNibs(nibs);
  RegisterProgressNibs(nibs);
  SetDialogHelp([](int helpID) { WT::DoDialogHelp(static_cast<unsigned>(helpID)); });
  SecurityScopedURLManager::createSharedInstance();
  // Set last, when the nibs are registered and the URL manager exists, so a progress window cannot
  // be asked for earlier.
  CProgressDlg::SetPresenterFactory(&MakeProgressPresenter);
}

}  // namespace CocoaDialogs
