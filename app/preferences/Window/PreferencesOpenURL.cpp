// The OpenURL panel: the links gateway's address, the OpenURL arguments, the online
// searches' log file and whether attached PDF files are linked relatively.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/preferences/Window/PreferencesController.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/ui/SavePanel.h"

namespace {

// The load and the save both go through these keys, so a changed key loses sight of the value
// stored under the old one.
constexpr const char* kArgumentsKey = "openURLArguments";
constexpr const char* kLogFileKey = "onlineLogFile";
constexpr const char* kRelativeLinksKey = "pdfCreateRelativeLinks";
// Used for the default path; the save panel's proposed name is written out separately in
// onLogfileChooseButton, so a new name has to go in both places.
constexpr const char* kLogFileName = "Connection.log";

// A path in the home folder written from "~", as the log's reader expands it.
std::string AbbreviatedWithTilde(const std::filesystem::path& path) {
  const char* home = std::getenv("HOME");
  std::string text = path.string();
  if (!home || !*home) return text;
  std::string prefix(home);
  // Trailing slashes go so that the comparisons below see one form of the folder; the size test
  // keeps a HOME of "/" from becoming empty.
  while (prefix.size() > 1 && prefix.back() == '/')
    prefix.pop_back();
  if (text == prefix) return "~";
  // The added slash keeps "/home/user2/x" from matching a home of "/home/u". The substring starts
  // at the slash after the prefix, which then follows the "~".
  if (text.rfind(prefix + "/", 0) == 0) return "~" + text.substr(prefix.size());
  return text;
}

// Empty text is blank too, because the loop then finds no character that is not a space.
bool BlankText(const pf::String& text) {
  for (wchar_t c : Common::WideText(text))
    if (!std::iswspace(static_cast<wint_t>(c))) return false;
  return true;
}

void ShowOpenURLText(const pf::Weak<pf::TextField>& field, const std::optional<pf::String>& text) {
  if (pf::TextField* f = field.get()) f->setStringValue(text.value_or(pf::String()));
}

}  // namespace

// Changes the controls and stores nothing, so getCurrentOpenURLPrefs can call it to fill gaps
// without altering the user's settings.
void PreferencesController::setDefaultOpenURLPrefs() {
  namespace Prefs = Common::Preferences;
  ShowOpenURLText(baseURLTextField,
                  pf::String::fromWide(Prefs::strLinksGatewayBaseUrl.GetDefault()));
  ShowOpenURLText(openURLArguments, Common::localized("IDS_ARGUMENTS"));
  if (pf::Button* b = useLogfileCheck.get())
    b->setState(Prefs::bUseLogFile.GetDefault() ? pf::OnState : pf::OffState);
  std::optional<std::filesystem::path> folder = reflomAppSupportFolderURL();
  ShowOpenURLText(logfilePathTextField,
                  folder ? pf::String::fromUtf8(AbbreviatedWithTilde(*folder / kLogFileName))
                         : std::optional<pf::String>(pf::String()));
  if (pf::TextField* f = logfilePathTextField.get()) f->setEnabled(true);
  if (pf::Button* b = selectLogfileButton.get()) b->setEnabled(true);
  if (pf::Button* b = pdfCheck.get()) b->setState(pf::OnState);
}

void PreferencesController::getCurrentOpenURLPrefs() {
  namespace Prefs = Common::Preferences;
  std::optional<pf::String> logFile = GetPreferenceValue(kLogFileKey);
  std::optional<pf::String> arguments = GetPreferenceValue(kArgumentsKey);
  std::optional<pf::String> relative = GetPreferenceValue(kRelativeLinksKey);
  // One missing value of the three is enough to put defaults into the whole panel. The stored
  // values are then laid over them, so what stays visible as a default is the text that has none.
  if (!logFile || !arguments || !relative) {
    setDefaultOpenURLPrefs();
    logFile = GetPreferenceValue(kLogFileKey);
    arguments = GetPreferenceValue(kArgumentsKey);
    relative = GetPreferenceValue(kRelativeLinksKey);
  }
  Prefs::strLinksGatewayBaseUrl.Synch();
  ShowOpenURLText(baseURLTextField,
                  pf::String::fromWide(static_cast<const wchar_t*>(Prefs::strLinksGatewayBaseUrl)));
  // A setting never stored shows its default rather than nothing.
  if (logFile) ShowOpenURLText(logfilePathTextField, logFile);
  if (arguments) ShowOpenURLText(openURLArguments, arguments);
  Prefs::bUseLogFile.Synch();
  const bool useLog = Prefs::bUseLogFile;
  if (pf::Button* b = useLogfileCheck.get()) b->setState(useLog ? pf::OnState : pf::OffState);
  // Follows the stored switch, and so overrides the enabling that setDefaultOpenURLPrefs may just
  // have done.
  if (pf::TextField* f = logfilePathTextField.get()) f->setEnabled(useLog);
  if (pf::Button* b = selectLogfileButton.get()) b->setEnabled(useLog);
  // The box is cleared by a stored "0" alone; a missing value or other text leaves it checked.
  if (pf::Button* b = pdfCheck.get())
    b->setState(relative && *relative == pf::String(u"0") ? pf::OffState : pf::OnState);
}

bool PreferencesController::saveOpenURLPrefs() {
  namespace Prefs = Common::Preferences;
  const pf::String base =
      baseURLTextField.get() ? baseURLTextField.get()->stringValue() : pf::String();
  const pf::String arguments =
      openURLArguments.get() ? openURLArguments.get()->stringValue() : pf::String();
  // Tested before the first write, so a refused save leaves the store as it was. A field that is
  // not there reads as empty text and is refused as well.
  if (BlankText(base) || BlankText(arguments)) {
    (void)OZBasicAlert(Common::localized("Refloom"),
                       Common::localized("The \u201cOrvik Base URL\u201d and \u201cOpenURL "
                                         "Arguments\u201d fields cannot be blank."),
                       std::nullopt, std::nullopt, std::nullopt);
    return false;
  }
  Prefs::bUseLogFile.Synch();
  bool stored = (Prefs::bUseLogFile =
                     useLogfileCheck.get() && useLogfileCheck.get()->state() != pf::OffState);
  const pf::String logFile =
      logfilePathTextField.get() ? logfilePathTextField.get()->stringValue() : pf::String();
  // The path is stored as the field shows it, with a leading "~" kept.
  SetPreferenceValue_value(kLogFileKey, pf::Value(logFile.utf8().value_or("")));
  Prefs::strLinksGatewayBaseUrl.Synch();
  // The assignment comes first in the && so that the address is written even if storing the log
  // switch gave false.
  stored = (Prefs::strLinksGatewayBaseUrl = Common::WideText(base)) && stored;
  SetPreferenceValue_value(kArgumentsKey, pf::Value(arguments.utf8().value_or("")));
  // Synched after the write by key, so that the typed preference reads the store as it now stands.
  Prefs::strOpenURLArguments.Synch();
  const bool relative = pdfCheck.get() && pdfCheck.get()->state() == pf::OnState;
  SetPreferenceValue_value(kRelativeLinksKey, pf::Value(relative ? "1" : "0"));
  return stored;
}

// Changes what can be edited; the switch itself is stored by saveOpenURLPrefs.
void PreferencesController::onLogfileCheckBoxHit(pf::Object*) {
  const bool on = useLogfileCheck.get() && useLogfileCheck.get()->state() != pf::OffState;
  if (pf::TextField* f = logfilePathTextField.get()) f->setEnabled(on);
  if (pf::Button* b = selectLogfileButton.get()) b->setEnabled(on);
}

void PreferencesController::onLogfileChooseButton(pf::Object*) {
  auto panel = pf::make<pf::SavePanel>();
  if (std::optional<std::filesystem::path> folder = reflomAppSupportFolderURL())
    panel->setDirectory(pf::String::fromUtf8(folder->string()).value_or(pf::String()));
  panel->setNameFieldStringValue(pf::String(u"Connection.log"));
  if (panel->runModal() != pf::PanelOK) return;
  std::optional<pf::Url> chosen = panel->URL();
  std::optional<std::string> path = chosen ? chosen->filePath() : std::nullopt;
  // A cancelled panel or a choice without a file path ends here or above, with the field and the
  // panel's changed mark untouched.
  if (!path) return;
  if (pf::TextField* f = logfilePathTextField.get())
    f->setStringValue(pf::String::fromUtf8(AbbreviatedWithTilde(*path)).value_or(pf::String()));
  setPanelDirty(kOpenURLPanel);
}
