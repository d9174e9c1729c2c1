#pragma once

#include "pf/String.h"

namespace Controller {
struct ControllerCommand;
}
namespace pf {
class NibContext;
class NibRegistry;
}  // namespace pf

namespace Refloom::CoreWindow {

// The application's main interface file "MainMenu" (owner: the application): the main
// menu, the preferences factory and the target of the commands that belong to no window
// (MiscFunctionsController).
inline constexpr const char* kMainMenuNibName = "MainMenu";
// The File menu (the second item of the main menu) keeps its close item under this tag,
// and a revert item, when it has one, under the other.
inline constexpr long kFileCloseItemTag = 4;
inline constexpr long kFileRevertItemTag = 8;
// The main menu, made from the command table (ControllerCommands.h).
bool buildMainMenu(pf::NibContext& nib);
// A command's title in the main menu: its key localized, or as written.
pf::String commandTitle(const Controller::ControllerCommand& command);
// The main menu and the summary windows.
void registerNibs(pf::NibRegistry& nibs);

}  // namespace Refloom::CoreWindow
