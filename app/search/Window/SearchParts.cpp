/*
 * Connects this folder's windows to the application through its table of parts. The file panels
 * are installed at once, while the status controller and the groups dialog are reached through
 * functions that run only when called.
 */
#include "app/search/Window/SearchParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/search/Window/ConnectionStatusController.h"
#include "app/search/Window/OCreateFromGroupsDlg.h"
#include "app/search/Window/SearchFilePanels.h"

namespace Refloom::Search {

void RegisterApplicationParts(OZApplicationParts& parts) {
  InstallSearchFilePanels();
  parts.connectionStatusController = []() -> pf::Object* {
    return &ConnectionStatusController::shared();
  };
  parts.runCreateFromGroupsDialog = [](Common::CSetSearchQuery& query, std::wstring& name,
                                       bool isNew, HVServices::IDatabase* database,
                                       std::int64_t order) {
    auto dialog = pf::make<OCreateFromGroupsDlg>();
    // The dialog is shown only if its initialization succeeds; a failed start and a cancelled
    // dialog both come back as false.
    return dialog->initWithSpec_name_isNew_database_sort(&query, &name, isNew, database, order) &&
           dialog->runModal() == 1;
  };
}

void registerNibs(pf::NibRegistry& nibs) {
  nibs.add(ConnectionStatusController::kNibName, &ConnectionStatusController::buildWindow);
  OCreateFromGroupsDlg::registerNibs(nibs);
}

}  // namespace Refloom::Search
