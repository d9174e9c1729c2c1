#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/core/Application/CApplicationController.h"
#include "pf/Object.h"
#include "pf/Ref.h"

namespace pf {
class Window;
class WindowController;
}  // namespace pf
namespace Common {
class CSetSearchQuery;
}
namespace HVServices {
class IDatabase;
}

namespace Refloom {

// What start-up and shutdown reach in the subsystems above the core. Each of them fills
// its entries when the program (main, or a test) registers it; an entry left empty is a
// part the program does not have, and the delegate skips that step.
struct OZApplicationParts {
  // The current runtime's parts.
  static OZApplicationParts& shared();

  // --- documents (library controllers)
  // Opens, with display, the libraries asked for before launch had finished.
  std::function<void()> openDeferredDocuments;

  // The PDF rename options sheet on a window, from a field pattern ("4 41 "): the pattern
  // chosen with OK; nothing after Cancel or when the sheet does not load (logged).
  std::function<std::optional<std::wstring>(pf::Window* parent, const std::wstring& pattern)>
      runPdfRenameOptionsSheet;
  // What the user is shown of a rename pattern ("Author + Year"); engine failures are
  // reported and thrown.
  std::function<std::wstring(const std::wstring& pattern)> pdfRenameDisplayText;

  // --- shared views
  // A new library set-up window controller; its window comes from the nib
  // "OZSetUpLibraryWindow", which the delegate loads with the controller as owner.
  std::function<pf::Ref<pf::WindowController>()> makeSetUpLibraryController;

  // --- reference editing
  // The class of reference windows (exactly: subclasses do not count).
  const std::type_info* referenceWindowClass = nullptr;

  // --- search
  // The shared connection-status controller, target of the Tools item whose action is
  // "OnShowConnectionStatus:".
  std::function<pf::Object*()> connectionStatusController;
  // The Create-from-groups dialog, run modally for the groups pane: (query, name, new group,
  // library, name order of the groups) -> whether the user confirmed; confirmed, the dialog
  // has written the query and the name.
  std::function<bool(Common::CSetSearchQuery& query, std::wstring& name, bool isNew,
                     HVServices::IDatabase* database, std::int64_t order)>
      runCreateFromGroupsDialog;

  // --- output styles and content files
  // The target of the Output Styles menu's items (new, edit, open and the favourites).
  std::function<pf::Object*()> styleMenusTarget;
  // The target of the commands that open the managers of styles, filters and connections.
  std::function<pf::Object*()> contentManagersTarget;
  // The Format Paper menu's target (the paper scan's action handler).
  std::function<pf::Object*()> paperScanTarget;
  // The targets of the commands that make and edit import filters and connection files.
  std::function<pf::Object*()> filterDocumentsTarget;
  std::function<pf::Object*()> connectionDocumentsTarget;
  std::function<void(bool)> initFilterFavorites;
  std::function<void(bool)> initConnectionFavorites;
  std::function<void(bool)> initStyleFavorites;
  // The editors of import filters and connection files, installed by their module: opens a
  // new, untitled editor of the kind (the content managers' data mode: 1 filters, 0
  // connection files). While it is empty the managers' New and Edit of those kinds are
  // disabled; their Edit posts "EditSelectedFilter" or "EditSelectedConnection", which the
  // editors' module observes.
  std::function<void(int dataMode)> newContentFileDocument;
  // The record keys of the references selected in the front library window (a few at most),
  // which the style manager's preview formats in place of its samples; empty for none.
  std::function<std::vector<std::string>()> previewReferenceKeys;
  // (alert, on) -> whether the folder was taken.
  std::function<bool(bool, bool)> setConnectionFolder;
  std::function<bool(bool, bool)> setFilterFolder;
  std::function<bool(bool, bool)> setStyleFolder;

  // --- sync and online account
  // The application controller behind the window-side bridge, owned by the delegate.
  std::function<std::unique_ptr<Controller::CApplicationController>(pf::Object* owner)>
      makeAppController;
  // The shared-library chooser for a requesting controller; the user's yes/no.
  std::function<bool(std::int64_t requester)> showSharedLibraryChooser;
  // The sync activation dialog with its parameter; the user's yes/no.
  std::function<bool(std::int64_t parameter)> runSyncActivationDialog;
  // The online-account window, in sign-up (true) or update form; the user's yes/no.
  std::function<bool(std::int64_t parameter, bool signup)> runOnlineAccountDialog;

  // --- preferences and application dialogs
  // A splash window controller, answering the actions "showAndBlow:" and "CloseSplash:".
  std::function<pf::Ref<pf::Object>()> makeSplashController;
  // Shows the getting-started window.
  std::function<void()> showGettingStarted;
  // True while a progress dialog is shown.
  std::function<bool()> ignoreRequestUserAttention;
  // The preferences window controller, answering "showPreferences:" as void(int).
  std::function<pf::Ref<pf::Object>()> makePreferencesController;

  // --- scripting, services and updates
  // Starts an update check of a mode (1 automatic); start receives the function that
  // cancels it, finish is called when it ends.
  std::function<void(int mode, std::function<void(std::function<void()>)> start,
                     std::function<void()> finish)>
      checkForUpdatesAsync;
  std::function<void()> registerServiceAEs;
  std::function<void()> unregisterServiceAEs;
};

}  // namespace Refloom
