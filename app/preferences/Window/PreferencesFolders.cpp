// The folder locations panel: the folders of the user's output styles, import filters and
// connection files. Saving them has the content managers read their favourites from the
// new folders.
#include <filesystem>
#include <string>

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/preferences/Window/PreferencesController.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/ui/OpenPanel.h"

namespace {

// Ties a text field of the panel to the preference behind it, so that showing, resetting and
// saving can loop over the three folders. The field is a pointer to member and needs a controller
// to be applied to; the preference is pointed to, not owned.
struct ContentFolder {
  pf::Weak<pf::TextField> PreferencesController::*field;
  Common::CPrefString* preference;
};

std::array<ContentFolder, 3> ContentFolders() {
  namespace Prefs = Common::Preferences;
  using Prefs_ = PreferencesController;
  return {{{&Prefs_::styleFolderTextField, &Prefs::strStylesFolder},
           {&Prefs_::filterFolderTextField, &Prefs::strFiltersFolder},
           {&Prefs_::connectionsFolderTextField, &Prefs::strConnectionsFolder}}};
}

void ShowFolder(const pf::Weak<pf::TextField>& field, const std::wstring& folder) {
  if (pf::TextField* f = field.get())
    f->setStringValue(pf::String::fromWide(folder).value_or(pf::String()));
}

}  // namespace

// Runs the panel and returns nothing when the user cancels or when there is no folder to fall back
// on.
std::optional<std::filesystem::path> PreferencesController::chooseFolder(const pf::String& prompt) {
  auto panel = pf::make<pf::OpenPanel>();
  panel->setCanChooseFiles(false);
  panel->setCanChooseDirectories(true);
  panel->setAllowsMultipleSelection(false);
  panel->setCanCreateDirectories(true);
  panel->setMessage(prompt);
  if (panel->runModal() != pf::PanelOK) return std::nullopt;
  // The folder chosen in the list; the one the panel shows when none is.
  if (!panel->URLs().empty())
    if (std::optional<std::string> path = panel->URLs().front().filePath())
      return std::filesystem::path(*path);
  if (panel->directory().empty()) return std::nullopt;
  return std::filesystem::path(panel->directory().utf8().value_or(""));
}

// The filters folder answers for any sender that is not one of the other two buttons, null
// included. getFolderPath picks its text field by the same rule, so the question and the field
// filled in agree.
pf::String PreferencesController::chooseFolderMessage(pf::Object* sender) const {
  if (sender && sender == styleFolderButton.get())
    return Common::localized("Where is the Styles folder?");
  if (sender && sender == connectionFolderButton.get())
    return Common::localized("Where is the Connections folder?");
  return Common::localized("Where is the Filters folder?");
}

void PreferencesController::getFolderPath(pf::Object* sender) {
  std::optional<std::filesystem::path> folder = chooseFolder(chooseFolderMessage(sender));
  if (!folder) return;
  // The panel is marked as changed only once a folder has been chosen, so cancelling leaves it as
  // it was. The choice goes into the text field and is stored on saving.
  setPanelDirty(kFolderLocsPanel);
  pf::Weak<pf::TextField>* field = &filterFolderTextField;
  if (sender && sender == styleFolderButton.get()) field = &styleFolderTextField;
  if (sender && sender == connectionFolderButton.get()) field = &connectionsFolderTextField;
  ShowFolder(*field, Common::WidePath(folder->string()));
}

void PreferencesController::setDefaultFolderLocsPrefs() {
  for (const ContentFolder& c : ContentFolders())
    ShowFolder(this->*c.field, c.preference->GetDefault());
}

void PreferencesController::getCurrentFolderLocsPrefs() {
  for (const ContentFolder& c : ContentFolders()) {
    // Synch comes first so that the field shows the stored folder rather than an older cached
    // value.
    c.preference->Synch();
    ShowFolder(this->*c.field, static_cast<const wchar_t*>(*c.preference));
  }
}

bool PreferencesController::saveFolderLocsPrefs() {
  bool stored = true;
  for (const ContentFolder& c : ContentFolders()) {
    pf::TextField* f = (this->*c.field).get();
    c.preference->Synch();
    // The assignment stands before "&& stored" on purpose. With the operands swapped, one failed
    // store would make the remaining folders skip theirs.
    stored = (*c.preference = f ? Common::WideText(f->stringValue()) : std::wstring()) && stored;
  }
  // Each manager takes its new folder, reads its favourites there and says so, styles
  // first. A folder it cannot use is left as typed: the manager says so when it is opened.
  Refloom::OZApplicationParts& parts = Refloom::OZApplicationParts::shared();
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  // Within each group the folder is set before the favourites are read, and the notice comes last
  // so that observers find the new favourites. The functions are optional and are tested before
  // each call; the notice is posted either way.
  if (parts.setStyleFolder) (void)parts.setStyleFolder(false, false);
  if (parts.initStyleFavorites) parts.initStyleFavorites(false);
  centre.post("StyleFavoritesChanged", pf::Value());
  if (parts.setConnectionFolder) (void)parts.setConnectionFolder(false, false);
  if (parts.initConnectionFavorites) parts.initConnectionFavorites(false);
  centre.post("ConnectionFavoritesChanged", pf::Value());
  if (parts.setFilterFolder) (void)parts.setFilterFolder(false, false);
  if (parts.initFilterFavorites) parts.initFilterFavorites(false);
  centre.post("FilterFavoritesChanged", pf::Value());
  // False means that at least one folder was not stored. The managers have been asked to reload
  // even then.
  return stored;
}
