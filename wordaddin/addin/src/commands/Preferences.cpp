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
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

namespace {

// The switches of the general page, by their preference names.
struct GeneralSwitch {
  const wchar_t* name;
  Common::CPrefBool OZPrefs::*pref;
};
constexpr GeneralSwitch kGeneralSwitches[] = {
    {L"AutoStart", &OZPrefs::AutoStart},
    {L"ShutDownRefloom", &OZPrefs::ShutDownRefloom},
    {L"AutoBringToFront", &OZPrefs::AutoBringToFront},
    {L"EnableInstantFormatting", &OZPrefs::EnableInstantFormatting},
    {L"ScanUnformatted", &OZPrefs::ScanUnformatted},
    {L"ScanChanges", &OZPrefs::ScanChanges},
    {L"HideFieldCodes", &OZPrefs::HideFieldCodes},
};

// The bindings the application shares with the add-in, in the order it expects them.
constexpr const wchar_t* kSharedBindings[] = {L"xRefloomWord", L"RefloomInsertCit",
                                              L"RefloomFormatBib", L"RefloomExportEmbeddedLibrary",
                                              L"RefloomPreferences"};

// The keyboard page: each command's hot-key preference and its description number.
struct KeyboardEntry {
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

// Shown instead of a stored password, which never goes into the dialog's text; given back
// unchanged, the stored password stays.
constexpr const wchar_t* kStoredPassword = L"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

Refloom::CProfileHotKey* HotKeyPreference(const std::wstring& name) {
  for (int i = 0; i < OZKeyboardPrefs::kBindingCount; ++i)
    if (gKeyboardPrefs().At(i).Key() == name) return &gKeyboardPrefs().At(i);
  return nullptr;
}

CocoaDialogs::KeyboardPrefItem KeyboardItem(const KeyboardEntry& entry) {
  CocoaDialogs::KeyboardPrefItem item;
  item.preference = entry.preference;
  if (Refloom::CProfileHotKey* pref = HotKeyPreference(entry.preference)) {
    item.shortcut = Refloom::CProfileHotKey::Format(*pref);
    item.defaultShortcut = Refloom::CProfileHotKey::Format(pref->GetDefault());
  }
  // Pieces 0, 2 and 3 of the description, split at carriage returns.
  const std::wstring description(LoadActiveServerDescription(entry.description).View());
  std::vector<std::wstring> pieces(1);
  for (wchar_t c : description)
    if (c == L'\r')
      pieces.emplace_back();
    else
      pieces.back().push_back(c);
  const std::size_t taken[] = {0, 2, 3};
  for (std::size_t k = 0; k < 3; ++k)
    if (taken[k] < pieces.size()) item.texts[k] = pieces[taken[k]];
  return item;
}

// A shortcut typed into the dialog: up to four whole numbers (character, modifiers, key code,
// extra), empty for none; anything else keeps the shortcut shown.
Refloom::HotKey HotKeyOr(const std::wstring& text, const Refloom::HotKey& shown) {
  unsigned long n[4] = {0, 0, 0, 0};
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == L' ') {
      ++at;
      continue;
    }
    if (count == 4 || text[at] < L'0' || text[at] > L'9') return shown;
    unsigned long v = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
      v = v * 10 + static_cast<unsigned long>(text[at] - L'0');
      if (v > 0xFFFFFFFFul) return shown;
    }
    n[count++] = v;
  }
  if (n[0] > 0xFFFFu || n[1] > 0xFFFFu) return shown;
  return Refloom::HotKey{static_cast<std::uint16_t>(n[0]), static_cast<std::uint16_t>(n[1]),
                         static_cast<std::uint32_t>(n[2]), static_cast<std::uint32_t>(n[3])};
}

std::function<void()>& OnlineAccountHandler() {
  static std::function<void()> handler;
  return handler;
}

std::wstring Flag(bool on) {
  return on ? L"1" : L"0";
}

// A whole number typed into the dialog, or the value shown when it is none.
int NumberOr(const std::wstring& text, int shown) {
  wchar_t* end = nullptr;
  const long n = std::wcstol(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str() || *end != L'\0' || n < INT32_MIN || n > INT32_MAX)
    return shown;
  return static_cast<int>(n);
}

}  // namespace

HotKeys SharedHotKeys() {
  HotKeys shared;
  for (std::size_t i = 0; i < shared.keys.size(); ++i)
    shared.keys[i] = gKeyboardPrefs().Binding(kSharedBindings[i]);
  return shared;
}

void SetOnlineAccountChanged(std::function<void()> signIn) {
  OnlineAccountHandler() = std::move(signIn);
}

void DoPreferences() {
  WTSuspendBackgroundTasks suspend;
  OZPrefs prefs;
  CocoaDialogs::CPreferencesDlg dialog;
  for (const GeneralSwitch& s : kGeneralSwitches)
    dialog.SetValue(s.name, Flag(prefs.*s.pref));
  const int interval = prefs.ScanInterval;
  const int figures = prefs.ResetFigurePositions;
  const int before = GetActiveServerID();
  dialog.SetValue(L"ScanInterval", std::to_wstring(interval));
  std::vector<CocoaDialogs::KeyboardPrefItem> keys;
  for (const KeyboardEntry& entry : kKeyboardPage)
    keys.push_back(KeyboardItem(entry));
  dialog.SetKeyboardItems(keys);
  dialog.SetValue(L"ResetFigurePositions", std::to_wstring(figures));
  dialog.SetValue(L"Active Application", std::to_wstring(before));
  OnlineAccountPrefs account;
  const std::wstring address = static_cast<const wchar_t*>(account.ServerAddress);
  const std::wstring email = static_cast<const wchar_t*>(account.EmailAddress);
  const std::wstring password = account.LoadPassword();
  dialog.SetValue(L"Server Address", address);
  dialog.SetValue(L"Email Address", email);
  dialog.SetValue(L"Password", password.empty() ? std::wstring() : kStoredPassword);
  if (dialog.DoModal() != 1001) return;

  for (const GeneralSwitch& s : kGeneralSwitches)
    prefs.*s.pref = dialog.Value(s.name) == L"1";
  // Stored within its bounds; the background scan takes the stored value at once.
  prefs.ScanInterval = NumberOr(dialog.Value(L"ScanInterval"), interval);
  const int stored = OZPrefs().ScanInterval;
  if (gAddinState != nullptr) gAddinState->OnChangeFullScanDelay(stored);
  for (const CocoaDialogs::KeyboardPrefItem& item : dialog.KeyboardItems())
    if (Refloom::CProfileHotKey* pref = HotKeyPreference(item.preference))
      *pref = HotKeyOr(item.shortcut, *pref);
  // The application learns that the shortcuts were saved.
  (void)pf::AppPreferences::current()->writeAppValue(
      "KeybindingsTimestamp", pf::Value(pf::Runtime::current().clock().now()),
      "com.PellhamOvalith.Refloom");
  BindCommandKeys();
  prefs.ResetFigurePositions = NumberOr(dialog.Value(L"ResetFigurePositions"), figures);

  const int source = NumberOr(dialog.Value(L"Active Application"), before) == 1 ? 1 : 0;
  std::unique_ptr<IServerSinkImp> sink = IServerSinkImp::GetActiveInstance();
  SetActiveServer(source);
  const std::wstring newAddress = dialog.Value(L"Server Address");
  account.ServerAddress = newAddress.c_str();
  if (!sink) sink = IServerSinkImp::GetActiveInstance();
  const std::wstring newEmail = dialog.Value(L"Email Address");
  account.EmailAddress = newEmail.c_str();
  std::wstring typed = dialog.Value(L"Password");
  if (typed == kStoredPassword) typed = password;
  account.UserCredentials = !typed.empty();
  // The password goes with an e-mail address only; without one the item is refused, which
  // leaves nothing to store.
  const int saved = account.SavePassword(newEmail.empty() ? std::wstring() : typed);
  if (saved != 0 && !newEmail.empty() && !newAddress.empty())
    AfxMessageBox(L"The password could not be stored in the keychain.");
  if ((newAddress != address || newEmail != email || typed != password) && OnlineAccountHandler())
    OnlineAccountHandler()();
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
