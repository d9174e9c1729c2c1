#include "Window/MainMenuNib.h"

#include "Application/OZApplicationParts.h"
#include "Window/PreferencesFactory.h"
#include "pf/Bundle.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"

namespace Refloom::CoreWindow {

namespace {

pf::String localized(const char* key) {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  return pf::String::literal(bundle ? bundle->localizedString(key) : std::string(key));
}

pf::Ref<pf::Menu> addSubmenu(pf::NibContext& nib, pf::Menu& bar, const pf::String& title) {
  auto menu = nib.make<pf::Menu>(title);
  auto item = nib.make<pf::MenuItem>(title);
  item->setSubmenu(menu);
  bar.addItem(item);
  return menu;
}

}  // namespace

bool buildMainMenu(pf::NibContext& nib) {
  auto& app = nib.owner<pf::Application>();
  auto bar = nib.make<pf::Menu>(pf::String(u"Main Menu"));
  auto factory = nib.make<PreferencesFactory>();

  auto appMenu = addSubmenu(nib, *bar, pf::String(u"Refloom"));
  auto prefs = appMenu->addItemWithTitle(localized("Preferences..."), "showPreferences:", u",");
  prefs->setTarget(factory.get());
  appMenu->addItem(pf::MenuItem::separatorItem());
  appMenu->addItemWithTitle(localized("Quit Refloom"), "terminate:", u"q");

  auto file = addSubmenu(nib, *bar, localized("File"));
  file->addItemWithTitle(localized("Open..."), "openDocument:", u"o");
  file->addItemWithTitle(localized("Open Shared Library..."), "openSharedLibrary:");

  auto tools = addSubmenu(nib, *bar, localized("Tools"));
  auto status = tools->addItemWithTitle(localized("Connection Status"), "OnShowConnectionStatus:");
  if (auto& controller = OZApplicationParts::shared().connectionStatusController)
    status->setTarget(controller());
  tools->addItem(pf::MenuItem::separatorItem());
  tools->addItemWithTitle(localized("Go to Word"), "OnPNWSReturnToWord:");
  tools->addItemWithTitle(localized("Format Bibliography"), "OnPNWSFormat:");
  tools->addItemWithTitle(localized("Import Embedded Library"), "OnPNWSImport:");
  tools->addItemWithTitle(localized("Word Add-in Preferences"), "OnPNWSPreferences:");

  auto help = addSubmenu(nib, *bar, localized("Help"));
  help->addItemWithTitle(localized("Getting Started"), "ShowGettingStarted:");

  nib.connect([&app, bar] { app.setMainMenu(bar); });
  return true;
}

void registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kMainMenuNibName, &buildMainMenu);
}

}  // namespace Refloom::CoreWindow
