#include <cwchar>
#include <memory>
#include <string>

#include "formats/link/WTServer.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/HotKey.h"
#include "pf/AppPreferences.h"
#include "pf/Clock.h"
#include "pf/Runtime.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/document/src/AddinContext.h"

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
  dialog.SetValue(L"ResetFigurePositions", std::to_wstring(figures));
  dialog.SetValue(L"Active Application", std::to_wstring(before));
  if (dialog.DoModal() != 1001) return;

  for (const GeneralSwitch& s : kGeneralSwitches)
    prefs.*s.pref = dialog.Value(s.name) == L"1";
  // Stored within its bounds; the background scan takes the stored value at once.
  prefs.ScanInterval = NumberOr(dialog.Value(L"ScanInterval"), interval);
  const int stored = OZPrefs().ScanInterval;
  if (gAddinState != nullptr) gAddinState->OnChangeFullScanDelay(stored);
  // The dialog changes no key binding; the application still learns that they were saved.
  (void)pf::AppPreferences::current()->writeAppValue(
      "KeybindingsTimestamp", pf::Value(pf::Runtime::current().clock().now()),
      "com.PellhamOvalith.Refloom");
  BindCommandKeys();
  prefs.ResetFigurePositions = NumberOr(dialog.Value(L"ResetFigurePositions"), figures);

  const int source = NumberOr(dialog.Value(L"Active Application"), before) == 1 ? 1 : 0;
  std::unique_ptr<IServerSinkImp> sink = IServerSinkImp::GetActiveInstance();
  SetActiveServer(source);
  if (!sink) sink = IServerSinkImp::GetActiveInstance();
  if (source != before) BindCommandKeys();
  if (sink) {
    HotKeys shared;
    for (std::size_t i = 0; i < shared.keys.size(); ++i)
      shared.keys[i] = gKeyboardPrefs().Binding(kSharedBindings[i]);
    sink->OnChangeSandboxedPrefs(shared);
    if (source != before) sink->OnApplicationChanged();
  }
  UpdateRibbon();
}

}  // namespace WT
