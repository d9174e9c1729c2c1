/*
 * Carries a citation list both ways between a document and a dialog: ApplyChanges writes the
 * dialog's list out, RefreshDlg reads the document's list back, and a notification received
 * between construction and destruction triggers the second.
 */
#include "wordaddin/addin/src/commands/EditCitationsTools.h"

#include "pf/word/Application.h"
#include "wordaddin/addin/src/dialogs/EditCitationDialog.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

CEditCitationsToolsCallback::CEditCitationsToolsCallback(IDocument* document,
                                                         CocoaDialogs::CEditCitationDlg* dialog)
    : document_(document), dialog_(dialog) {
  NotificationManager::AddClient(this, 0);
}

CEditCitationsToolsCallback::~CEditCitationsToolsCallback() {
  NotificationManager::RemoveClient(this);
}

void CEditCitationsToolsCallback::OnNotification(NotificationMessage /*message*/) {
  RefreshDlg();
}

void CEditCitationsToolsCallback::RefreshDlg() {
  EditedCitations list;
  int selected = -1;
  GetCitationList(document_.get(), list, selected);
  if (dialog_) dialog_->ReloadList(list);
}

bool CEditCitationsToolsCallback::ApplyChanges() {
  // A null dialog gives false here before its m_citations is touched, and nothing is written.
  return dialog_ && ApplyEditCitations(document_.get(), dialog_->m_citations);
}

void CEditCitationsToolsCallback::OnReformat() {
  ApplyChanges();
  DoFormatBibliography();
  WordApp().screenRefresh();
}

void CEditCitationsToolsCallback::OnFormatBibliography() {
  ApplyChanges();
  DoShowBibliographySettingsDlg();
  WordApp().screenRefresh();
}

void CEditCitationsToolsCallback::OnExportLibrary() {
  // The edited list is written first, so the records exported are the ones it shows.
  ApplyChanges();
  DoExportEmbeddedLibrary();
  // The export can write new record data into the document's citations, so the dialog's list is
  // read again afterwards.
  RefreshDlg();
}

}  // namespace WT
