#pragma once

#include "formats/wt/NotificationManager.h"
#include "wordaddin/addin/src/commands/Commands.h"

namespace CocoaDialogs {
class CEditCitationDlg;
}

namespace WT {

// The Edit and Manage Citations dialog's tools: its update, settings and export buttons,
// each of which first writes the dialog's list into the document; and the dialog kept in
// step with the document (a format result applied to it reloads the list).
class CEditCitationsToolsCallback : public INotificationClient {
 public:
  CEditCitationsToolsCallback(IDocument* document, CocoaDialogs::CEditCitationDlg* dialog);
  ~CEditCitationsToolsCallback() override;
  CEditCitationsToolsCallback(const CEditCitationsToolsCallback&) = delete;
  CEditCitationsToolsCallback& operator=(const CEditCitationsToolsCallback&) = delete;

  void OnNotification(NotificationMessage message) override;
  // The document's list read again into the dialog.
  void RefreshDlg();
  bool ApplyChanges();
  void OnReformat();
  void OnFormatBibliography();
  void OnExportLibrary();

  IDocument* Document() const { return document_.get(); }

 private:
  Ovalith::CBasePtr<IDocument> document_;
  CocoaDialogs::CEditCitationDlg* dialog_;
};

}  // namespace WT
