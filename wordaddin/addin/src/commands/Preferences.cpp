/*
 * Runs the preferences dialog from loading to saving. Current settings are copied into the
 * dialog's pages, and they are written back only when it closes with OK. Saving follows a fixed
 * order: general settings, hot keys, active server and online account, and last those who must
 * hear of the change, namely the sign-in handler, the application's sink and the ribbon. Two
 * tables decide which hot keys are shared with the application and which are offered on the
 * keyboard page.
 */
#include <cstdint>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/link/WTServer.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/HotKey.h"
#include "mfc/AfxMessageBox.h"
#include "pf/AppPreferences.h"
#include "pf/Clock.h"
#include "pf/Runtime.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/addin/src/dialogs/PreferencesDialog.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

namespace {

// The bindings the application shares with the add-in, in the order it expects them.
constexpr const wchar_t* kSharedBindings[] = {L"xRefloomWord", L"RefloomInsertCit",
                                              L"RefloomFormatBib", L"RefloomExportEmbeddedLibrary",
                                              L"RefloomPreferences"};

// The keyboard page: each command's hot-key preference and its description number.
struct KeyboardEntry {
  // Must equal a binding's key exactly; an entry that matches none gets no row on the page.
  const wchar_t* preference;
  int description;
};
constexpr KeyboardEntry kKeyboardPage[] = {
    {L"RefloomPlus", 3},
    {L"xRefloomWord", 15},
    {L"OZFindCitations", 1},
    {L"RefloomInsertCit", 4},
    {L"OZInsertNote", 6},
    {L"RefloomInsertFigure", 11},
    {L"OZUpdateBibliography", 32},
    {L"RefloomFormatBib", 2},
    {L"OZToggleInstantFormatting", 42},
    {L"OZInstantFormattingDlg", 43},
    {L"OZToggleCategorizeReferences", 40},
    {L"OZCategorizeReferencesDlg", 41},
    {L"OZEditCitations", 5},
    {L"RefloomEditCitedRefs", 7},
    {L"RefloomUnformatCits", 8},
    {L"OZRemoveCodes", 9},
    {L"RefloomExportEmbeddedLibrary", 10},
    {L"OZConvertWordCitations", 34},
    {L"OZExportWordCitations", 36},
    {L"OZExportWordMasterList", 38},
    {L"OZVenuefit", 12},
    {L"RefloomPreferences", 13},
    {L"OZHelp", 14},
};

// The pointer leads into the shared keyboard preferences, so assigning through it changes the
// binding itself. The result is null for an unknown name, and callers skip such entries.
Refloom::CProfileHotKey* HotKeyPreference(const std::wstring& name) {
  for (int i = 0; i < OZKeyboardPrefs::kBindingCount; ++i)
    if (gKeyboardPrefs().At(i).Key() == name) return &gKeyboardPrefs().At(i);
  return nullptr;
}

// A local static is built on first use, so a handler can be set without regard to initialisation
// order between source files.
std::function<void()>& OnlineAccountHandler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

// Slots are filled by position, so kSharedBindings needs at least as many names as keys has slots.
HotKeys SharedHotKeys() {
  HotKeys shared;
  for (std::size_t i = 0; i < shared.keys.size(); ++i)
    shared.keys[i] = gKeyboardPrefs().Binding(kSharedBindings[i]);
  return shared;
}

// Replaces any earlier handler. An empty function turns the notice off, because DoPreferences
// tests the handler before calling it.
void SetOnlineAccountChanged(std::function<void()> signIn) {
  OnlineAccountHandler() = std::move(signIn);
}

void DoPreferences() {
  WTSuspendBackgroundTasks suspend;
  OZPrefs prefs;
  CocoaDialogs::CPreferencesDlg dialog;
  CocoaDialogs::CGeneralPrefsPage& general = dialog.m_general;
  general.m_openOnStart = prefs.AutoStart ? 1 : 0;
  general.m_closeOnExit = prefs.ShutDownRefloom ? 1 : 0;
  general.m_returnOnInsert = prefs.AutoBringToFront ? 1 : 0;
  general.m_enableInstantFormatting = prefs.EnableInstantFormatting ? 1 : 0;
  general.m_scanUnformatted = prefs.ScanUnformatted ? 1 : 0;
  general.m_scanChanges = prefs.ScanChanges ? 1 : 0;
  general.m_scanInterval = prefs.ScanInterval;
  general.m_hideFieldCodes = prefs.HideFieldCodes ? 1 : 0;
  for (const KeyboardEntry& entry : kKeyboardPage)
    if (Refloom::CProfileHotKey* pref = HotKeyPreference(entry.preference))
      dialog.m_keyboard.m_items.emplace_back(*pref, entry.description);
  dialog.m_figure.m_figures = prefs.ResetFigurePositions;
  const int before = GetActiveServerID();
  OnlineAccountPrefs account;
  // Address, e-mail and password are copied before the dialog opens, so that the edited values can
  // be compared with them after account has been overwritten.
  const std::wstring address = static_cast<const wchar_t*>(account.ServerAddress);
  const std::wstring email = static_cast<const wchar_t*>(account.EmailAddress);
  const std::wstring password = account.LoadPassword();
  dialog.m_application.m_activeSource = before;
  dialog.m_application.m_serverAddress = CString(address.c_str());
  dialog.m_application.m_email = CString(email.c_str());
  dialog.m_application.m_password = CString(password.c_str());
  // No preference has been assigned yet, so leaving here needs no undo.
  if (dialog.DoModal() != CocoaDialogs::kDialogOK) return;

  prefs.AutoStart = general.m_openOnStart != 0;
  prefs.ShutDownRefloom = general.m_closeOnExit != 0;
  prefs.AutoBringToFront = general.m_returnOnInsert != 0;
  prefs.EnableInstantFormatting = general.m_enableInstantFormatting != 0;
  prefs.ScanUnformatted = general.m_scanUnformatted != 0;
  prefs.ScanChanges = general.m_scanChanges != 0;
  prefs.HideFieldCodes = general.m_hideFieldCodes != 0;
  // Stored within its bounds; the background scan takes the stored value at once.
  prefs.ScanInterval = general.m_scanInterval;
  if (gAddinState != nullptr) gAddinState->OnChangeFullScanDelay(OZPrefs().ScanInterval);
  // Counts only entries that have a binding, just as the filling loop did. If the second entry had
  // none, the third would be row 1 in both passes.
  std::size_t row = 0;
  for (const KeyboardEntry& entry : kKeyboardPage)
    if (Refloom::CProfileHotKey* pref = HotKeyPreference(entry.preference))
      if (row < dialog.m_keyboard.m_items.size())
        *pref = dialog.m_keyboard.m_items[row++].m_current;
  // The application learns that the shortcuts were saved.
  (void)pf::AppPreferences::current()->writeAppValue(
      "KeybindingsTimestamp", pf::Value(pf::Runtime::current().clock().now()),
      "com.PellhamOvalith.Refloom");
  BindCommandKeys();
  if (dialog.m_figure.m_figures >= 0) prefs.ResetFigurePositions = dialog.m_figure.m_figures;

  const int source = dialog.m_application.m_activeSource == 1 ? 1 : 0;
  // Taken before the server changes, so that the application active until now gets the closing
  // notices. If there was none, the new server's sink is tried below.
  std::unique_ptr<IServerSinkImp> sink = IServerSinkImp::GetActiveInstance();
  SetActiveServer(source);
  const std::wstring newAddress(dialog.m_application.m_serverAddress.View());
  account.ServerAddress = newAddress.c_str();
  if (!sink) sink = IServerSinkImp::GetActiveInstance();
  const std::wstring newEmail(dialog.m_application.m_email.View());
  account.EmailAddress = newEmail.c_str();
  const std::wstring typed(dialog.m_application.m_password.View());
  // Only the fact that a password was typed is kept here; the password itself goes through
  // SavePassword.
  account.UserCredentials = !typed.empty();
  // The password goes with an e-mail address only; without one the item is refused, which
  // leaves nothing to store.
  const int saved = account.SavePassword(newEmail.empty() ? std::wstring() : typed);
  if (saved != 0 && !newEmail.empty() && !newAddress.empty())
    AfxMessageBox(L"The password could not be stored in the keychain.");
  if ((newAddress != address || newEmail != email || typed != password) && OnlineAccountHandler())
    OnlineAccountHandler()();
  // The earlier binding ran while the old server was still active, so a change of server binds the
  // keys again.
  if (source != before) {
    BindCommandKeys();
    ShowActiveApplicationUI();
  }
  if (sink) {
    sink->OnChangeSandboxedPrefs(SharedHotKeys());
    if (source != before) sink->OnApplicationChanged();
  }
  UpdateRibbon();
}

}  // namespace WT
