/*
 * Connects the library windows to the parts of the program that must not depend on them. One
 * function runs at start-up: it puts the document controller and the compressed-library screens in
 * place, then hands out callbacks for passwords, open libraries, PDF renaming and the style
 * preview. The callbacks look up the shared document controller when they are called, not when
 * they are set, so they see the documents open at that moment. The other function passes one nib
 * registry to the dialogs that have nibs to enter.
 */
#include "app/library/Window/Document/LibraryWindowParts.h"

#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/OZWeb/OZServicesBindings.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/library/CPdfAutoImportTrigger.h"
#include "app/library/Window/Dialogs/BasicAuthorizationController.h"
#include "app/library/Window/Dialogs/FindDuplicatesDialogController.h"
#include "app/library/Window/Dialogs/NewLibraryPanel.h"
#include "app/library/Window/Dialogs/OZChangeMoveFieldsController.h"
#include "app/library/Window/Dialogs/OZChangeTextController.h"
#include "app/library/Window/Dialogs/OZImportExportController.h"
#include "app/library/Window/Dialogs/PdfRenameOptionsDialogController.h"
#include "app/library/Window/Dialogs/RecordUpdateDialogController.h"
#include "app/library/Window/Document/CompressedLibraryWindowUI.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/OZDocumentController.h"
#include "app/library/Window/Document/ReferencePasteboard.h"
#include "app/library/Window/Document/UIServicesRegistration.h"
#include "app/library/Window/Groups/SmartGroupsEditorController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/SubjectBib/SubjectBibWindows.h"
#include "app/library/Window/Sync/ResolveSyncConflictsDlg.h"
#include "app/library/Window/TermLists/TermListWindows.h"
#include "formats/webclient/ProxyServerSettings.h"
#include "pf/ui/DocumentController.h"

namespace Refloom::LibraryWindow {

void RegisterApplicationParts(OZApplicationParts& parts) {
  // A controller that is already shared stays in place, so a second call does not replace the one
  // that holds the open documents.
  if (!pf::DocumentController::sharedIfAny())
    (void)pf::DocumentController::install(pf::make<OZDocumentController>());
  (void)ICompressedLibraryUI::Install(&CompressedLibraryWindowUI::Shared());
  RegisterUIServicesParts(UIServicesParts::shared());
  ReferencePasteboard::InstallClipboardReader();
  // The web clients ask for a proxy's credentials through the dialog.
  OZServicesBindings::SetAuthorizationDialog(
      [](const std::string& realm, const std::string& address, int port, std::string& user,
         std::string& password, bool& remember) {
        // The user and password strings go in twice, and both times they are the caller's own
        // variables, not copies made here.
        return GetAuthorization(realm, address, port, user, password, user, password, remember);
      });
  WT::SetProxyCredentialsPrompt([](const std::string& host, std::uint16_t port, std::string& user,
                                   std::string& password, bool& remember) {
    // This callback is given no realm, so an empty one stands in its place; the host takes the
    // place of the address.
    return GetAuthorization(std::string(), host, port, user, password, user, password, remember);
  });
  CPdfAutoImportTrigger::SetLibraryLister(&LibraryDocument::FrontMostLibraries);
  Refloom::TermListWindows::Install();
  parts.runPdfRenameOptionsSheet = &PdfRenameOptionsDialogController::run;
  parts.pdfRenameDisplayText = [](const std::wstring& pattern) {
    std::wstring text;
    PdfRenameOptionsDialogController::buildFieldSpecDisplayText_displayText(pattern, text);
    return text;
  };
  // The style manager's preview formats the references selected in the front library.
  parts.previewReferenceKeys = [] {
    // At most three keys are returned, taken in the order of the selected rows. With five rows
    // selected and the second one without a key, the result holds the keys of rows one, three and
    // four.
    constexpr std::size_t kPreviewedReferences = 3;
    std::vector<std::string> keys;
    pf::DocumentController* dc = pf::DocumentController::sharedIfAny();
    if (!dc) return keys;
    // Documents that are not libraries, or whose library has no list yet, are passed over until
    // one with a list is found.
    for (pf::Document* document : dc->orderedDocuments()) {
      auto* library = dynamic_cast<LibraryDocument*>(document);
      LibraryRecordList* list = library ? library->libraryRecordList() : nullptr;
      if (!list) continue;
      HVServices::IRecordList* records = list->currentRecordList();
      for (std::int64_t row : list->selectedRows()) {
        Ovalith::CBasePtr<HVServices::IString> key;
        // The size test comes first, so once three keys are held the remaining rows cost no
        // further record lookups. A failed lookup or a null key skips that row and not the whole
        // preview.
        if (keys.size() < kPreviewedReferences && records &&
            records->GetRecordKey(row, key.Out()) == 0 && key && key->c_str())
          keys.emplace_back(key->c_str());
      }
      // The first library with a list settles the answer even when nothing is selected in it; a
      // selection in a library further back is not used.
      break;
    }
    return keys;
  };
  parts.openDeferredDocuments = [] {
    // The cast gives null both without a controller and with one of another class, and then there
    // is no queue of deferred files to open.
    if (auto* dc = dynamic_cast<OZDocumentController*>(pf::DocumentController::sharedIfAny()))
      dc->openDeferredDocuments();
  };
}

void registerNibs(pf::NibRegistry& nibs) {
  NewLibraryPanel::registerNibs(nibs);
  SmartGroupsEditorController::registerNibs(nibs);
  OZImportExportController::registerNibs(nibs);
  FindDuplicatesDialogController::registerNibs(nibs);
  RecordUpdateDialogController::registerNibs(nibs);
  ResolveSyncConflictsDlg::registerNibs(nibs);
  OZChangeTextController::registerNibs(nibs);
  OZChangeMoveFieldsController::registerNibs(nibs);
  PdfRenameOptionsDialogController::registerNibs(nibs);
  Refloom::TermListWindows::registerNibs(nibs);
  Refloom::SubjectBibWindows::registerNibs(nibs);
}

}  // namespace Refloom::LibraryWindow
