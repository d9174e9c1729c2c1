/*
 * Wires the subsystems together at startup so that lower layers can reach higher ones without
 * including them. AssembleApplication fills shared registries with functions and factories, then
 * registers the nibs. MakeApplication afterwards creates the application object, loads its menu
 * from those nibs and attaches the delegate. The order between the two matters: the main menu is
 * looked up in the registry that the first one fills.
 */
#include "app/program/ApplicationAssembly.h"

#include "app/content/Window/ContentParts.h"
#include "app/content/Window/Editors/EditorParts.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/MiscFunctionsParts.h"
#include "app/core/Window/OZApplication.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/groups/CSharedGroupController.h"
#include "app/library/Window/Dialogs/NewLibraryPanel.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryWindowParts.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "app/preferences/Window/OZSortOptionsDialogController.h"
#include "app/preferences/Window/PreferencesParts.h"
#include "app/program/AccountServices.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "app/references/Window/Document/ReferencesParts.h"
#include "app/scripting/Window/PaperScan.h"
#include "app/scripting/Window/ScriptingParts.h"
#include "app/search/Window/SearchParts.h"
#include "app/services/CheckForUpdates.h"
#include "app/services/ServicesParts.h"
#include "app/services/Update/UpdateParts.h"
#include "app/services/Window/OZUpdateController.h"
#include "app/styles/StylesParts.h"
#include "app/styles/Window/StyleEditorPages.h"
#include "app/styles/Window/StylesUIServices.h"
#include "app/sync/SyncParts.h"
#include "app/sync/Window/SyncWindowParts.h"

namespace Refloom {

namespace {

// What the application menu's own commands use of the subsystems above the core.
void RegisterMiscFunctionsParts(MiscFunctionsParts& parts) {
  // The prompt is not used. Both closures hold the same window, so it stays alive until the caller
  // lets go of the pair, and beginProgress and endProgress act on one object.
  parts.initIndeterminateWithPrompt_makeThreaded = [](const pf::String&) {
    auto window = pf::make<OZProgressWindowController>();
    return MiscFunctionsParts::ProgressWindow{[window] { window->beginProgress(); },
                                              [window] { window->endProgress(); }};
  };
  // The result is dropped because this part is a plain command with nothing to return.
  parts.check_for_updates_sync = [] { (void)::check_for_updates_sync(); };
  parts.is_check_for_updates_running = &::is_check_for_updates_running;
  parts.runPickerWithTitle_forDirectory_file =
      &NewLibraryPanel::runPickerWithTitle_forDirectory_file;
}

}  // namespace

void AssembleApplication() {
  // The user defaults are the application's domain before anything reads them.
  (void)ApplicationUserDefaults();
  OZApplicationParts& parts = OZApplicationParts::shared();
  LibraryWindow::RegisterApplicationParts(parts);
  References::RegisterApplicationParts(parts);
  Search::RegisterApplicationParts(parts);
  Styles::RegisterApplicationParts(parts);
  Styles::RegisterUIServicesParts(UIServicesParts::shared());
  Styles::RegisterWindowParts(parts);
  // The style editor's sort pages compose a custom order in the preferences' sort dialog.
  StyleSortPage::setSortDialog([](const SortSpec& spec) -> std::optional<SortSpec> {
    // A fresh dialog is made for each request. Any ending other than code 1, the one OK gives,
    // becomes nullopt, which tells the page that no new order was composed.
    auto dialog = OZSortOptionsDialogController::sortOptionsDialogController(spec);
    if (dialog->runSheet(nullptr) != 1) return std::nullopt;
    return dialog->sortSpec();
  });
  Content::RegisterApplicationParts(parts);
  ContentEditors::RegisterApplicationParts(parts);
  Sync::RegisterApplicationParts(parts);
  // The library windows reach the online account through the sync client.
  static AccountServices account;
  // Install receives a bare pointer, so the object is a function static: it outlives this call,
  // and library windows opened much later can still use it.
  LibrarySyncServices::Install(&account);
  SyncWindow::RegisterApplicationParts(parts);
  Preferences::RegisterApplicationParts(parts);
  Services::RegisterApplicationParts(parts);
  Scripting::RegisterApplicationParts(parts);
  RegisterUpdateWindowParts();
  // The object leaves as a bare pointer with a reference added first, so its lifetime does not
  // hang on anything in this lambda. If creation fails, null is passed on.
  UpdateParts::shared().makeProgress = []() -> IProgressExtension* {
    IProgressCallbackImp* progress = IProgressCallbackImp::CreateInstance();
    if (progress) progress->AddRef();
    return progress;
  };
  RegisterMiscFunctionsParts(MiscFunctionsParts::shared());
  // Every library window's groups pane is driven by a group controller of its own.
  LibraryDocument::groupControllerFactory() = [](LibraryDocument& library) {
    // The controller is initialized with the library's database while its concrete type is still
    // known, then handed over as the base class. Ownership moves to whoever called the factory,
    // and each call makes a new controller.
    auto groups = std::make_unique<TMacGeneralControllerImp<CSharedGroupController>>(&library);
    groups->Initialize(library.getDatabase().get(), 1);
    return std::unique_ptr<Controller::CGeneralController>(std::move(groups));
  };
  // The engine's group sets with commands of their own serve every library window.
  UIServicesParts::shared().registerGroupSetCallback = [](const char* setId,
                                                          HVServices::IGroupSetCallback* callback) {
    return CGroupController::RegisterGroupSetCallback(setId, callback);
  };

  // Nibs are entered by name here and loaded later on demand. A controller whose nib is left out
  // of this list would have nothing to load when its window is first opened.
  pf::NibRegistry& nibs = pf::NibRegistry::shared();
  CoreWindow::registerNibs(nibs);
  LibraryWindow::registerNibs(nibs);
  References::registerNibs(nibs);
  Search::registerNibs(nibs);
  Preferences::registerNibs(nibs);
  OZUpdateController::registerNibs(nibs);
  OZRTFDocScanController::registerNibs(nibs);
}

ApplicationSetup MakeApplication() {
  ApplicationSetup setup;
  setup.application = pf::make<OZApplication>();
  // Install refuses when the runtime already has an application. The new object is then dropped
  // for the existing one, and the cast leaves the reference null if that one is not an
  // OZApplication.
  if (!pf::Application::install(setup.application))
    setup.application =
        pf::Ref<OZApplication>(dynamic_cast<OZApplication*>(&pf::Application::shared()));
  // The menu is loaded with the application as its owner, so without an application mainMenu stays
  // empty.
  if (setup.application)
    setup.mainMenu =
        pf::NibRegistry::shared().load(CoreWindow::kMainMenuNibName, *setup.application);
  // The delegate is made and initialized even when there is no application to attach it to. Its
  // init runs before setDelegate, so the application never sees a half-prepared delegate. The
  // setup holds its own reference to the delegate, and the caller should keep the setup for as
  // long as the application runs.
  setup.delegate = pf::make<OZApplicationDelegate>();
  setup.delegate->init();
  if (setup.application) setup.application->setDelegate(setup.delegate.get());
  return setup;
}

}  // namespace Refloom
