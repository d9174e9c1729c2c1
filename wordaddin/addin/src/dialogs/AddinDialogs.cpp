#include "wordaddin/addin/src/dialogs/AddinDialogs.h"

#include "pf/ui/NibRegistry.h"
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
#include "wordaddin/dialogs/ModalDialog.h"
#include "wordaddin/dialogs/SecurityScopedURLManager.h"

namespace CocoaDialogs {

void InstallAddinDialogs(bool install) {
  if (!install) {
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
  SetDialogHelp([](int helpID) { WT::DoDialogHelp(static_cast<unsigned>(helpID)); });
  SecurityScopedURLManager::createSharedInstance();
}

}  // namespace CocoaDialogs
