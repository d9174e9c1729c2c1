/*
 * Connects this part's classes to the hooks through which the rest of the application reaches
 * them. RegisterApplicationParts fills the given parts and also sets process-wide handlers, while
 * registerNibs tells the registry how to build each window. The nibs have to be registered before
 * a controller loads its window by name; the spelling panel, for one, gives up when its load
 * fails.
 */
#include "app/references/Window/Document/ReferencesParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/FFTRecLogfile.h"
#include "app/references/FindFullText/ScrapingRules.h"
#include "app/references/Window/Dialogs/FindFullTextLoginController.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "app/references/Window/Dialogs/OZSetUpLibraryController.h"
#include "app/references/Window/Dialogs/PageSetupController.h"
#include "app/references/Window/Dialogs/SaveAsController.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Document/SpellingPanelController.h"
#include "app/references/Window/Fields/ContainerController.h"
#include "app/references/Window/Fields/OZInsertObjectController.h"
#include "app/references/Window/Fields/RenameAttachmentController.h"
#include "pf/Bundle.h"

namespace Refloom::References {

void RegisterApplicationParts(OZApplicationParts& parts) {
  // Each call makes a new controller, returned as the base type so the caller need not know the
  // class.
  parts.makeSetUpLibraryController = [] {
    return pf::Ref<pf::WindowController>(pf::make<OZSetUpLibraryController>());
  };
  // The address stays valid for the whole run, as type_info objects have static storage duration.
  parts.referenceWindowClass = &typeid(OZReferenceWindow);
  (void)SetProgressCallbackFactory(&IProgressCallbackImp::CreateProgress);
  // Find Full Text's rules as shipped, used until the links service sends newer ones.
  if (const auto rules = pf::Bundle::mainBundle()->pathForResource("FullTextRules", "b64"))
    ScrapingRules::ResourceCopyPath() = rules->wstring();
  // Signing in for Find Full Text goes through its window.
  CFindFullTextTasks::loginDialog() = &FindFullTextLoginController::runDlg_withCancelBtn;
  // The engine's message is taken as UTF-8. If it does not convert, the alert still appears, with
  // empty text.
  CFindFullTextEngine::InputContext::alertHandler() = [](const std::string& message) {
    OZBasicAlert(pf::String::literal("Refloom"),
                 pf::String::fromUtf8(message).value_or(pf::String()), std::nullopt, std::nullopt,
                 std::nullopt);
  };
}

void registerNibs(pf::NibRegistry& nibs) {
  // The only one here registered directly by name and builder; the other controllers add their own
  // nibs.
  nibs.add(OZSetUpLibraryController::kNibName, &OZSetUpLibraryController::buildWindow);
  ReferenceWindowController::registerNibs(nibs);
  RenameAttachmentController::registerNibs(nibs);
  OZInsertObjectController::registerNibs(nibs);
  PageSetupController::registerNibs(nibs);
  SpellingPanelController::registerNibs(nibs);
  ContainerController::registerNibs(nibs);
  FindFullTextLoginController::registerNibs(nibs);
  SaveAsController::registerNibs(nibs);
}

}  // namespace Refloom::References
