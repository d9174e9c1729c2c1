/*
 * Asks for the name of a library file in a save panel and turns the answer into a library path.
 * The controller owns the check box below the panel and is also the panel's delegate. The box sets
 * m_saveAsPackage, the delegate methods use it to correct and vet the name, and the picker reads
 * it once more after the panel closes. Each run makes its own controller, so the box starts
 * unticked.
 */
#include "app/library/Window/Dialogs/NewLibraryPanel.h"

#include <filesystem>
#include <system_error>

#include "HVServices/IDatabaseService.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/OZPathExtensions.h"
#include "foundation/Common/TextRule.h"
#include "pf/FileOps.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/View.h"

namespace fs = std::filesystem;
using Refloom::lastPathComponent;
using Refloom::pathExtension;
using Refloom::stringByDeletingPathExtension;
using Refloom::stringByEnsuringPathExtension_extensionsToRemove;

namespace {

// Both extensions are kept without the dot; code that joins them by hand must add it.
const pf::String kLibraryExtension(u"ozk");
const pf::String kPackageExtension(u"ozkp");

using Common::localized;

// The link itself is examined, not its target, so a dangling link still counts as a taken name. A
// path that has no UTF-8 form counts as absent.
bool exists(const pf::String& path) {
  auto utf8 = path.utf8();
  std::error_code ec;
  return utf8 && fs::exists(fs::symlink_status(*utf8, ec));
}

}  // namespace

NewLibraryPanel::NewLibraryPanel() : pf::ViewController(kNibName) {}

NewLibraryPanel::~NewLibraryPanel() = default;

std::optional<pf::String> NewLibraryPanel::runPickerWithTitle_forDirectory_file(
    const pf::String& title, const pf::String& directory, const pf::String& file) {
  return runPickerWithTitle_forDirectory_file_canSelectHiddenExtension(title, directory, file,
                                                                       false);
}

// Sets the panel up, runs it, and for a package makes the folder and builds the inner path.
// Cancelling gives nothing and leaves the disk untouched.
std::optional<pf::String>
NewLibraryPanel::runPickerWithTitle_forDirectory_file_canSelectHiddenExtension(
    const pf::String& title, const pf::String& directory, const pf::String& file,
    bool canSelectHiddenExtension) {
  // This reference keeps the controller alive while the panel uses the bare pointer given to
  // setDelegate.
  auto controller = pf::make<NewLibraryPanel>();
  auto panel = pf::make<pf::SavePanel>();
  panel->setTitle(title);
  panel->setAllowedFileTypes({"ozk", "ozkp"});
  panel->setDelegate(controller.get());

  // view() is asked first because the accessory view is only set when the nib is loaded. Without
  // the check box the panel still runs, and the result is a plain library.
  if (controller->view() && controller->accessoryView())
    panel->setAccessoryView(pf::Ref<pf::View>(controller->accessoryView()));
  else
    pf::Runtime::current().log("Load of Package Checkbox View NIB failed");

  // Never start inside a package.
  pf::String start = directory;
  // For example "/Docs/Refs.ozkp" becomes "/Docs". Only the last path component is looked at, and
  // a path that cannot be converted stays as it was.
  if (pathExtension(start) == kPackageExtension) {
    auto utf8 = start.utf8();
    if (utf8) start = pf::String::fromUtf8(fs::path(*utf8).parent_path().string()).value_or(start);
  }
  if (canSelectHiddenExtension) {
    panel->setCanSelectHiddenExtension(true);
    panel->setExtensionHidden(true);
    panel->setAllowsOtherFileTypes(false);
  }
  panel->setDirectory(start);
  panel->setNameFieldStringValue(file);
  const long response = panel->runModal();
  // Done before the early return, so the delegate is cleared on both outcomes.
  panel->setDelegate(nullptr);
  if (response != pf::PanelOK) return std::nullopt;

  const pf::String chosen = panel->filename();
  // The delegate has already put the extension right at confirmation, so a plain library's path
  // needs no more work.
  if (!controller->saveAsPackage()) return chosen;
  const std::vector<pf::String> both = {kLibraryExtension, kPackageExtension};
  // Both extensions are given for removal so that they do not pile up. With "/Docs/Refs.ozkp"
  // chosen, the library name is "Refs.ozk", the folder "/Docs/Refs.ozkp" and the answer
  // "/Docs/Refs.ozkp/Refs.ozk".
  const pf::String library =
      stringByEnsuringPathExtension_extensionsToRemove(chosen, kLibraryExtension, both);
  const pf::String package =
      stringByEnsuringPathExtension_extensionsToRemove(chosen, kPackageExtension, both);
  // An existing folder is no failure here: the library inside is what counts.
  if (auto utf8 = package.utf8()) (void)pf::FileOps::current().makeFolder(*utf8);
  return package + pf::String(u"/") + lastPathComponent(library);
}

// A sender that is not a button leaves the choice unchanged.
void NewLibraryPanel::packageCheckboxChanged(pf::Object* sender) {
  if (auto* box = dynamic_cast<pf::Button*>(sender)) m_saveAsPackage = box->state() == pf::OnState;
}

// Swaps the extension of the other form for the right one: with the box ticked "Refs.ozk" becomes
// "Refs.ozkp", and unticked the reverse.
std::optional<pf::String> NewLibraryPanel::panel_userEnteredFilename_confirmed(
    pf::SavePanel&, const pf::String& filename, bool) {
  if (m_saveAsPackage)
    return stringByEnsuringPathExtension_extensionsToRemove(filename, kPackageExtension,
                                                            {kLibraryExtension});
  return stringByEnsuringPathExtension_extensionsToRemove(filename, kLibraryExtension,
                                                          {kPackageExtension});
}

// False refuses the name. The package form checks the package folder, the plain form checks for a
// data folder already in place.
std::optional<bool> NewLibraryPanel::panel_isValidFilename(pf::SavePanel&, const pf::String& path) {
  // The limit counts characters of the last component only: 254 pass, 255 are refused.
  if (lastPathComponent(path).characterCount() >= 255) return false;
  if (m_saveAsPackage) {
    // The test is made on the package's name whatever extension was passed, so "Refs.ozk" is
    // checked as "Refs.ozkp".
    const pf::String package =
        stringByDeletingPathExtension(path) + pf::String(u".") + kPackageExtension;
    if (exists(package)) {
      (void)OZBasicAlert(
          pf::String::format(localized("The package \"%@\" already exists"), package),
          localized("The package name you selected is already in use.  Please select a "
                    "different name, or try to save the database as non-package."),
          localized("OK"), pf::String(), std::nullopt);
      return false;
    }
    return true;
  }
  // The question about the data folder is asked only for a library file that does not exist yet.
  if (!exists(path)) {
    Ovalith::CP::v20::CPath folder;
    const std::wstring wide = Common::WidePath(path);
    getDataFolderPath_fromDbPath(folder, wide.c_str());
    if (!folder.empty() && folder.exists()) {
      std::wstring name;
      folder.copy_unicode_item(Ovalith::CP::v20::CPath::item_name, name);
      const long answer =
          OZBasicAlert(pf::String::format(localized("IDS_OVERWRITE_DATA_FOLDER_TITLE"),
                                          pf::String::fromWide(name).value_or(pf::String())),
                       localized("IDS_OVERWRITE_DATA_FOLDER_MSG"), localized("Yes"),
                       localized("No"), std::nullopt);
      // 1 is the first button, Yes; every other answer refuses the name.
      if (answer != 1) return false;
    }
  }
  return true;
}

// The output is emptied first, so every early return leaves an empty path, which the caller takes
// as no folder.
void NewLibraryPanel::getDataFolderPath_fromDbPath(Ovalith::CP::v20::CPath& out,
                                                   const wchar_t* dbPath) {
  out = Ovalith::CP::v20::CPath();
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service || !dbPath) return;
  Ovalith::CBasePtr<HVServices::IDatabaseService> hold(service);
  const auto utf8 = pf::String::fromWide(dbPath).value_or(pf::String()).utf8();
  if (!utf8 || utf8->empty()) return;
  Ovalith::CBasePtr<HVServices::IWideString> folder;
  // Code 0 means success, but the string is tested as well before it is read. The path gets its
  // own copy of the text.
  if (service->GetDataFolder(utf8->c_str(), 0, folder.Out()) == 0 && folder)
    out = Ovalith::CP::v20::CPath(std::wstring(folder->c_str()));
}

// One view serves as the controller's view and as the accessory view; the second link is weak.
void NewLibraryPanel::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<NewLibraryPanel>();
    auto view = nib.make<pf::View>(pf::Rect(0, 0, 360, 36));
    auto box = nib.make<pf::Button>(pf::Rect(16, 8, 328, 20), pf::String(u"Save as package"));
    box->setButtonType(pf::ButtonType::Switch);
    box->setTarget(&owner);
    box->setAction(pf::Selector("packageCheckboxChanged:"));
    view->addSubview(box);
    nib.connect([&owner, view] {
      owner.setView(view);
      owner.setAccessoryView(view.get());
    });
    return true;
  });
}

// The action name must match the selector set on the check box in registerNibs.
const pf::MethodTable& NewLibraryPanel::classMethods() {
  static const auto t =
      pf::MethodTable::of<NewLibraryPanel>(pf::ViewController::classMethods())
          .action("packageCheckboxChanged:", &NewLibraryPanel::packageCheckboxChanged);
  return t;
}

const pf::MethodTable& NewLibraryPanel::methods() const {
  return classMethods();
}
