#include "ApplicationAssembly.h"

#include "Application/ApplicationDefaults.h"
#include "Application/OZApplicationParts.h"
#include "ServicesParts.h"
#include "StylesParts.h"
#include "SyncParts.h"
#include "Window/ContentParts.h"
#include "Window/LibraryWindowParts.h"
#include "Window/MainMenuNib.h"
#include "Window/OZApplication.h"
#include "Window/OZApplicationDelegate.h"
#include "Window/PreferencesParts.h"
#include "Window/ReferencesParts.h"
#include "Window/SearchParts.h"
#include "Window/SyncWindowParts.h"

namespace Refloom {

void AssembleApplication() {
  // The user defaults are the application's domain before anything reads them.
  (void)ApplicationUserDefaults();
  OZApplicationParts& parts = OZApplicationParts::shared();
  LibraryWindow::RegisterApplicationParts(parts);
  References::RegisterApplicationParts(parts);
  Search::RegisterApplicationParts(parts);
  Styles::RegisterApplicationParts(parts);
  Content::RegisterApplicationParts(parts);
  Sync::RegisterApplicationParts(parts);
  SyncWindow::RegisterApplicationParts(parts);
  Preferences::RegisterApplicationParts(parts);
  Services::RegisterApplicationParts(parts);

  pf::NibRegistry& nibs = pf::NibRegistry::shared();
  CoreWindow::registerNibs(nibs);
  LibraryWindow::registerNibs(nibs);
  References::registerNibs(nibs);
  Search::registerNibs(nibs);
}

ApplicationSetup MakeApplication() {
  ApplicationSetup setup;
  setup.application = pf::make<OZApplication>();
  if (!pf::Application::install(setup.application))
    setup.application =
        pf::Ref<OZApplication>(dynamic_cast<OZApplication*>(&pf::Application::shared()));
  if (setup.application)
    setup.mainMenu =
        pf::NibRegistry::shared().load(CoreWindow::kMainMenuNibName, *setup.application);
  setup.delegate = pf::make<OZApplicationDelegate>();
  setup.delegate->init();
  if (setup.application) setup.application->setDelegate(setup.delegate.get());
  return setup;
}

}  // namespace Refloom
