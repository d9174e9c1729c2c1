#include "wordaddin/addin/src/commands/EditCitationsTools.h"

#include "pf/word/Application.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

CEditCitationsToolsCallback::CEditCitationsToolsCallback(IDocument* document)
    : document_(document) {
  NotificationManager::AddClient(this, 0);
  RefreshDlg();
}

CEditCitationsToolsCallback::~CEditCitationsToolsCallback() {
  NotificationManager::RemoveClient(this);
}

void CEditCitationsToolsCallback::OnNotification(NotificationMessage /*message*/) {
  RefreshDlg();
}

void CEditCitationsToolsCallback::RefreshDlg() {
  list_.clear();
  selected_ = -1;
  GetCitationList(document_.get(), list_, selected_);
}

bool CEditCitationsToolsCallback::ApplyChanges() {
  return ApplyEditCitations(document_.get(), list_);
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
  RefreshDlg();
}

}  // namespace WT
