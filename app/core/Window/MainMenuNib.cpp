/*
 * Builds the main menu from the controller command table and registers the nibs of this part of
 * the application. buildMainMenu makes the bar and two target objects, then addMainMenuItems goes
 * through the whole table once for each menu, picks the rows placed there and calls itself for
 * rows that open a submenu. Each plain item gets the target its performer stands for, or none. The
 * application receives the finished bar in a connection callback.
 */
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

// The objects the main menu's items target besides the responder chain.
struct MainMenuTargets {
  // Both are borrowed: the struct lives only while the menu is being built, and the nib made the
  // objects.
  PreferencesFactory& preferences;
  MiscFunctionsController& functions;

  pf::Object* of(Controller::Performer performer) const {
    using enum Controller::Performer;
    // The parts are optional callbacks. One that is unset gives null, which has the same effect as
    // the default case: the item gets no target.
    OZApplicationParts& parts = OZApplicationParts::shared();
    switch (performer) {
      case kPreferences:
        return &preferences;
      case kAppFunctions:
        return &functions;
      case kConnectionStatus:
        return parts.connectionStatusController ? parts.connectionStatusController() : nullptr;
      case kStyleMenus:
        return parts.styleMenusTarget ? parts.styleMenusTarget() : nullptr;
      case kContentManagers:
        return parts.contentManagersTarget ? parts.contentManagersTarget() : nullptr;
      case kPaperScan:
        return parts.paperScanTarget ? parts.paperScanTarget() : nullptr;
      case kFilterDocuments:
        return parts.filterDocumentsTarget ? parts.filterDocumentsTarget() : nullptr;
      case kConnectionDocuments:
        return parts.connectionDocumentsTarget ? parts.connectionDocumentsTarget() : nullptr;
      default:
        return nullptr;  // the responder chain
    }
  }
};

// The items of the rows the command table places in a menu, in the table's order; an item
// that opens a menu brings that menu, made the same way.
void addMainMenuItems(pf::NibContext& nib, pf::Menu& menu, Controller::MainMenuPlace place,
                      const MainMenuTargets& targets) {
  using Controller::MainMenuPlace;
  // Each menu scans the full table, so the rows of one menu need not be adjacent. The submenu
  // places must not form a loop, or the recursion would not end.
  for (const Controller::ControllerCommand& command : Controller::ControllerCommands()) {
    if (command.place != place || !command.titleKey) continue;
    if (command.look & Controller::MenuLook::kSeparatorBefore)
      menu.addItem(pf::MenuItem::separatorItem());
    const pf::String title = commandTitle(command);
    // A row that opens a submenu leaves the loop early, so its key, control-key look, performer
    // and close tag are not used.
    if (command.submenu != MainMenuPlace::kNone) {
      auto submenu = nib.make<pf::Menu>(title);
      auto item = nib.make<pf::MenuItem>(title);
      item->setSubmenu(submenu);
      if (command.selector) item->setAction(pf::Selector(command.selector));
      menu.addItem(item);
      addMainMenuItems(nib, *submenu, command.submenu, targets);
      // The favourite styles follow the style commands; the style menus put them in when
      // the menu is validated.
      if (command.submenu == MainMenuPlace::kOutputStyles)
        submenu->addItem(pf::MenuItem::separatorItem());
      // Runs after the recursion, when the submenu already holds its rows from the table.
      if (command.submenu == MainMenuPlace::kTermLists)
        (void)TermListFieldHelper::updateSubmenus_termList(*submenu, nullptr);
      continue;
    }
    auto item = menu.addItemWithTitle(title, command.selector, std::u16string(command.key));
    // Replaces the modifiers the item was created with; without this look they stay as they are.
    if (command.look & Controller::MenuLook::kControlKey)
      item->setKeyEquivalentModifierMask(pf::ControlKeyMask | pf::CommandKeyMask);
    if (pf::Object* target = targets.of(command.performer)) item->setTarget(target);
    // The tag lets the close item be found without its title, which changes with the language.
    if (command.menuId == Controller::MenuId::kClose) item->setTag(kFileCloseItemTag);
  }
}

}  // namespace

pf::String commandTitle(const Controller::ControllerCommand& command) {
  // The menu builder skips rows without a title key, but other callers may pass one and get an
  // empty title.
  if (!command.titleKey) return pf::String();
  // A literal title bypasses the string table; text that is not valid UTF-8 gives an empty title.
  if (command.look & Controller::MenuLook::kLiteralTitle)
    return pf::String::fromUtf8(command.titleKey).value_or(pf::String());
  return localized(command.titleKey);
}

bool buildMainMenu(pf::NibContext& nib) {
  auto& app = nib.owner<pf::Application>();
  auto bar = nib.make<pf::Menu>(pf::String(u"Main Menu"));
  auto factory = nib.make<PreferencesFactory>();
  // The one target of the commands that belong to no window; the nib keeps it.
  auto misc = nib.make<MiscFunctionsController>();
  addMainMenuItems(nib, *bar, Controller::MainMenuPlace::kMenuBar,
                   MainMenuTargets{*factory, *misc});
  // The callback holds its own reference to the bar, but only a plain reference to the
  // application, which must still exist when it runs.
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
