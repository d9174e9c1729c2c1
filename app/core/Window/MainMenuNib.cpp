#include "app/core/Window/MainMenuNib.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerCommands.h"
#include "app/core/Window/LibrarySummaryController.h"
#include "app/core/Window/MiscFunctionsController.h"
#include "app/core/Window/OZOSDropDownLoader.h"
#include "app/core/Window/PreferencesFactory.h"
#include "app/core/Window/RecordSummaryController.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"

namespace Refloom::CoreWindow {

namespace {

pf::String localized(const char* key) {
  return Common::localized(key);
}

pf::Ref<pf::Menu> addSubmenu(pf::NibContext& nib, pf::Menu& bar, const pf::String& title) {
  auto menu = nib.make<pf::Menu>(title);
  auto item = nib.make<pf::MenuItem>(title);
  item->setSubmenu(menu);
  bar.addItem(item);
  return menu;
}

// An item of the application-wide commands that belong to no window.
pf::Ref<pf::MenuItem> addCommand(pf::Menu& menu, MiscFunctionsController& target,
                                 const pf::String& title, const char* action,
                                 std::u16string keyEquivalent = {}) {
  auto item = menu.addItemWithTitle(title, action, std::move(keyEquivalent));
  item->setTarget(&target);
  return item;
}

// The Change Case items go by their exact titles: Control-Command-C moves from
// one to the next as they are used, starting at sentence case.
void addChangeCase(pf::NibContext& nib, pf::Menu& edit, MiscFunctionsController& target) {
  auto menu = addSubmenu(nib, edit, localized("Change Case"));
  const struct {
    const char16_t* title;
    const char* action;
  } cases[] = {{MiscFunctionsController::kSentenceCaseTitle, "doSentenceCase:"},
               {MiscFunctionsController::kLowerCaseTitle, "doLowerCase:"},
               {MiscFunctionsController::kUpperCaseTitle, "doUpperCase:"},
               {MiscFunctionsController::kEveryWordCaseTitle, "doEveryWordCase:"},
               {MiscFunctionsController::kToggleCaseTitle, "doToggleCase:"}};
  for (const auto& c : cases)
    addCommand(*menu, target, pf::String(std::u16string(c.title)), c.action);
  pf::MenuItem* first = menu->itemAtIndex(0);
  first->setKeyEquivalent(u"c");
  first->setKeyEquivalentModifierMask(pf::ControlKeyMask | pf::CommandKeyMask);
}

// The items of the controllers' commands that the command table places in this menu, in
// the table's order; they go down the responder chain to the key window.
void addControllerCommands(pf::Menu& menu, Controller::MainMenuPlace place) {
  for (const Controller::ControllerCommand& command : Controller::ControllerCommands())
    if (command.place == place && command.selector && command.titleKey)
      menu.addItemWithTitle(localized(command.titleKey), command.selector, u"");
}

}  // namespace

bool buildMainMenu(pf::NibContext& nib) {
  auto& app = nib.owner<pf::Application>();
  auto bar = nib.make<pf::Menu>(pf::String(u"Main Menu"));
  auto factory = nib.make<PreferencesFactory>();

  // The one target of the commands that belong to no window; the nib keeps it.
  auto misc = nib.make<MiscFunctionsController>();

  auto appMenu = addSubmenu(nib, *bar, pf::String(u"Refloom"));
  auto prefs = appMenu->addItemWithTitle(localized("Preferences..."), "showPreferences:", u",");
  prefs->setTarget(factory.get());
  addCommand(*appMenu, *misc, localized("Check for Updates..."), "doRefloomUpdates:");
  appMenu->addItem(pf::MenuItem::separatorItem());
  appMenu->addItemWithTitle(localized("Quit Refloom"), "terminate:", u"q");

  auto file = addSubmenu(nib, *bar, localized("File"));
  // A new library: the document controller asks for its name and place.
  file->addItemWithTitle(localized("New..."), "newDocument:", u"n");
  file->addItemWithTitle(localized("Open..."), "openDocument:", u"o");
  // The library window's file commands go down the responder chain: its document imports,
  // its reference list exports, and a reference window saves its reference.
  addControllerCommands(*file, Controller::MainMenuPlace::kFile);
  file->addItemWithTitle(localized("Save"), "save:", u"s");
  // A library window retitles this item and puts its close-tab item before it.
  file->addItemWithTitle(localized("Close"), "performClose:", u"w")->setTag(kFileCloseItemTag);
  file->addItem(pf::MenuItem::separatorItem());
  // Printing goes to the key window: the library prints its list, a reference window its
  // reference (which also sets up its page).
  file->addItemWithTitle(localized("Page Setup..."), "runPageLayout:", u"P");
  file->addItemWithTitle(localized("Print..."), "print:", u"p");
  file->addItem(pf::MenuItem::separatorItem());
  addCommand(*file, *misc, localized("Recover Library..."), "doRecoverLibrary:");

  auto edit = addSubmenu(nib, *bar, localized("Edit"));
  // Undo and Redo go to the key window, which names them after the step they replay.
  edit->addItemWithTitle(localized("Undo"), "undo:", u"z");
  edit->addItemWithTitle(localized("Redo"), "redo:", u"Z");
  edit->addItem(pf::MenuItem::separatorItem());
  // The clipboard commands of the focused view: a text, the reference list, a field.
  edit->addItemWithTitle(localized("Cut"), "cut:", u"x");
  edit->addItemWithTitle(localized("Copy"), "copy:", u"c");
  edit->addItemWithTitle(localized("Paste"), "paste:", u"v");
  edit->addItemWithTitle(localized("Select All"), "selectAll:", u"a");
  // Find takes the keyboard to the front window's search: the library's search pane or
  // the PDF viewer's find field.
  edit->addItemWithTitle(localized("Find"), "OnNavigateSearch:", u"f");
  edit->addItem(pf::MenuItem::separatorItem());
  addControllerCommands(*edit, Controller::MainMenuPlace::kEdit);
  edit->addItem(pf::MenuItem::separatorItem());
  addCommand(*edit, *misc, localized("Remove Formatting"), "doRemoveFormating:");
  addChangeCase(nib, *edit, *misc);

  auto references = addSubmenu(nib, *bar, localized("References"));
  addControllerCommands(*references, Controller::MainMenuPlace::kReferences);
  auto groups = addSubmenu(nib, *bar, localized("Groups"));
  addControllerCommands(*groups, Controller::MainMenuPlace::kGroups);

  // The library's term lists; the title is looked up as it is, never localized.
  auto library = addSubmenu(nib, *bar, pf::String(u"Library"));
  auto termLists = addSubmenu(nib, *library, localized("Open Term Lists"));
  library->itemAtIndex(0)->setAction(pf::Selector(TermListFieldHelper::kUpdateAction));
  (void)TermListFieldHelper::updateSubmenus_termList(*termLists, nullptr);
  library->addItemWithTitle(localized("Open Term List"), TermListFieldHelper::kSubmenuAction);
  library->addItemWithTitle(localized("Define Term Lists..."), "OnToolsDefineTermlists:");
  library->addItemWithTitle(localized("Link Term Lists..."), "OnToolsLinkTermLists:");
  library->addItemWithTitle(localized("Subject Bibliography..."), "OnToolsSubjectBibliography:");

  auto tools = addSubmenu(nib, *bar, localized("Tools"));
  // The style commands, a separator, then the favourite styles, which the style menus put
  // in when the menu is validated.
  auto styles = addSubmenu(nib, *tools, localized("Output Styles"));
  addControllerCommands(*styles, Controller::MainMenuPlace::kOutputStyles);
  styles->addItem(pf::MenuItem::separatorItem());
  if (auto& target = OZApplicationParts::shared().styleMenusTarget)
    if (pf::Object* menus = target())
      for (const auto& item : styles->items())
        if (!item->action().text().empty()) item->setTarget(menus);
  tools->addItem(pf::MenuItem::separatorItem());
  auto status = tools->addItemWithTitle(localized("Connection Status"), "OnShowConnectionStatus:");
  if (auto& controller = OZApplicationParts::shared().connectionStatusController)
    status->setTarget(controller());
  tools->addItem(pf::MenuItem::separatorItem());
  tools->addItemWithTitle(localized("Go to Word"), "OnPNWSReturnToWord:");
  tools->addItemWithTitle(localized("Format Bibliography"), "OnPNWSFormat:");
  tools->addItemWithTitle(localized("Import Embedded Library"), "OnPNWSImport:");
  tools->addItemWithTitle(localized("Word Add-in Preferences"), "OnPNWSPreferences:");

  // The front window zooms or fills the screen.
  auto windows = addSubmenu(nib, *bar, localized("Window"));
  windows->addItemWithTitle(localized("Zoom"), "performZoom:");
  windows->addItemWithTitle(localized("Enter Full Screen"), "toggleFullScreen:");

  auto help = addSubmenu(nib, *bar, localized("Help"));
  addCommand(*help, *misc, localized("Refloom Help"), "doGlobalContextHelp:", u"?");
  help->addItemWithTitle(localized("Getting Started"), "ShowGettingStarted:");
  addCommand(*help, *misc, localized("Guided Tour (PDF)"), "doGetGettingStartedGuide:");
  addCommand(*help, *misc, localized("Quick Reference Card (PDF)"), "doGetQuickReferenceCard:");
  help->addItem(pf::MenuItem::separatorItem());
  addCommand(*help, *misc, localized("Refloom Support"), "doWebSuppport:");
  addCommand(*help, *misc, localized("Knowledge Base"), "doGoToRefloomOnlineKnowledgeBase:");
  addCommand(*help, *misc, localized("User Forums"), "doGoToRefloomUserForums:");
  addCommand(*help, *misc, localized("Training"), "doGoToRefloomTraining:");
  addCommand(*help, *misc, localized("Output Styles"), "doWebStylesFinder:");
  addCommand(*help, *misc, localized("Refloom Online"), "doGoToRefloomWeb:");
  help->addItem(pf::MenuItem::separatorItem());
  addCommand(*help, *misc, localized("Pagrion"), "doInstallRefloomClick:");
  addCommand(*help, *misc, localized("Install Pagrion in Chrome"),
             "doInstallPagrionExtensionForChrome:");
  addCommand(*help, *misc, localized("Install Pagrion in Edge"),
             "doInstallPagrionExtensionForEdge:");
  addCommand(*help, *misc, localized("Install Pagrion in Firefox"),
             "doInstallPagrionExtensionForFirefox:");

  nib.connect([&app, bar] { app.setMainMenu(bar); });
  return true;
}

void registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kMainMenuNibName, &buildMainMenu);
  RecordSummaryController::registerNibs(nibs);
  LibrarySummaryController::registerNibs(nibs);
  OZOSDropDownLoader::registerNibs(nibs);
}

}  // namespace Refloom::CoreWindow
