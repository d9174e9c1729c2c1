#pragma once

#include "formats/wt/NotificationManager.h"
#include "wordaddin/addin/src/commands/Commands.h"

namespace WT {

// The Edit and Manage Citations dialog's tools: the list it shows, kept in step with the
// document (a format result applied to it rebuilds the list), and its update, settings and
// export buttons, each of which first writes the edited list into the document.
class CEditCitationsToolsCallback : public INotificationClient {
 public:
  explicit CEditCitationsToolsCallback(IDocument* document);
  ~CEditCitationsToolsCallback() override;

  void OnNotification(NotificationMessage message) override;
  void RefreshDlg();
  bool ApplyChanges();
  void OnReformat();
  void OnFormatBibliography();
  void OnExportLibrary();

  // The list as the dialog shows and edits it.
  EditedCitations& List() { return list_; }
  int Selected() const { return selected_; }

 private:
  Ovalith::CBasePtr<IDocument> document_;
  EditedCitations list_;
  int selected_ = -1;
};

}  // namespace WT
