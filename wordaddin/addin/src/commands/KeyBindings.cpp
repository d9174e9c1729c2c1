// The add-in's commands on the word processor's keyboard, the command templates that hold
// them, the active source's name in the interface.
#include <algorithm>
#include <filesystem>
#include <string>

#include "formats/link/AddinEventHandler.h"
#include "formats/wt/AddinPrefs.h"
#include "pf/KnownFolder.h"
#include "pf/Question.h"
#include "pf/TextConversion.h"
#include "pf/ui/Window.h"
#include "pf/word/Application.h"
#include "pf/word/Template.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

namespace {

// The hot-key preferences bound in the Normal template, with their commands, in the order
// they are bound.
struct BoundCommand {
  const wchar_t* preference;
  int command;
};
constexpr BoundCommand kBoundCommands[] = {
    {L"RefloomPlus", 3},
    {L"OZFindCitations", 1},
    {L"RefloomInsertCit", 4},
    {L"OZInsertNote", 6},
    {L"RefloomInsertFigure", 11},
    {L"OZUpdateBibliography", 32},
    {L"RefloomFormatBib", 2},
    {L"OZEditCitations", 5},
    {L"RefloomEditCitedRefs", 7},
    {L"OZToggleInstantFormatting", 42},
    {L"OZInstantFormattingDlg", 43},
    {L"OZToggleCategorizeReferences", 40},
    {L"OZCategorizeReferencesDlg", 41},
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

// The string ids of the key-bindable commands' descriptions, for both sources.
constexpr unsigned kDescriptionIDs[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                        12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23,
                                        24, 26, 27, 32, 33, 40, 41, 42, 43};

// A description's first line: the name of the command template's macro.
std::wstring MacroName(const CString& description) {
  const std::wstring_view text = description.View();
  return std::wstring(text.substr(0, std::min(text.find(L'\r'), text.size())));
}

// Whether a macro is one of the add-in's commands, of either source.
bool IsAddinMacro(const std::u16string& name) {
  for (unsigned id : kDescriptionIDs)
    if (ToWord(MacroName(LoadCommandString(id))) == name) return true;
  return false;
}

CString& ApplicationName() {
  static CString name;
  return name;
}

}  // namespace

// ---- Keyboard shortcuts.

int BuildKeyCode(std::uint16_t key, std::uint16_t modifiers) {
  if (key == 0) return 0;
  if (modifiers == 0) return key >= 112 && key <= 127 ? pf::word::buildKeyCode(key) : 0;
  int values[3] = {0, 0, 0};
  int count = 0;
  if (modifiers & 0x1000) values[count++] = pf::word::kKeyControl;
  if (modifiers & 0x100) values[count++] = pf::word::kKeyCommand;
  if (modifiers & 0x200) values[count++] = pf::word::kKeyShift;
  // The word processor takes a key and at most three modifiers: option goes first.
  if ((modifiers & 0x800) && count <= 2) values[count++] = pf::word::kKeyOption;
  return pf::word::buildKeyCode(key, values[0], values[1], values[2]);
}

void BindKey(pf::word::KeyBindings& bindings, const Refloom::HotKey& hotKey, int command) {
  using pf::word::KeyCategory;
  const int keyCode = BuildKeyCode(hotKey.key, hotKey.modifiers);
  if (keyCode == 0) return;
  const CString description = LoadActiveServerDescription(command);
  const std::u16string name = ToWord(MacroName(description));
  // Each command runs from one key at most.
  if (!name.empty())
    for (const auto& binding : bindings.items())
      if (binding->keyCategory() == KeyCategory::Macro && binding->command() == name &&
          binding->keyCode() != keyCode)
        binding->clear();
  pf::word::KeyBindingPtr bound = bindings.key(keyCode);
  if (!bound) {
    if (!name.empty()) bindings.add(KeyCategory::Macro, name, keyCode);
    return;
  }
  if (description.IsEmpty() || name.empty()) {
    // A command the active source lacks frees its key only from the add-in's own macros:
    // what the user bound there stays.
    if (bound->keyCategory() == KeyCategory::Macro && IsAddinMacro(bound->command()))
      bound->clear();
    return;
  }
  if (bound->keyCategory() == KeyCategory::Macro && bound->command() == name) return;
  bound->rebind(KeyCategory::Macro, name);
}

pf::word::TemplatePtr GetActiveTemplate() {
  return gWordApp != nullptr ? pf::word::normalTemplate(*gWordApp) : nullptr;
}

stCustomizationContext::stCustomizationContext(const pf::word::TemplatePtr& context) {
  pf::word::setCustomizationContext(WordApp(), context);
}

stCustomizationContext::~stCustomizationContext() {
  if (gWordApp != nullptr) pf::word::setCustomizationContext(*gWordApp, GetActiveTemplate());
}

void BindKeysInNormalTemplate() {
  pf::word::TemplatePtr normal = GetActiveTemplate();
  if (!normal) return;
  stCustomizationContext context(normal);
  pf::word::KeyBindings bindings = pf::word::keyBindings(WordApp());
  for (const BoundCommand& c : kBoundCommands)
    BindKey(bindings, gKeyboardPrefs().Binding(c.preference), c.command);
  normal->save();
}

// ---- The command templates and the active source.

const ServerInfo kServerInfo[2] = {
    {L"Refloom Penwise Commands.dotm", 0},
    {L"Refloom Online Penwise Commands.dotm", 1},
};

bool TemplateIsInstalled(int index) {
  if (index < 0 || index > 1 || gWordApp == nullptr) return false;
  const auto support = pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, true);
  if (!support) return false;
  const std::filesystem::path folder = std::filesystem::path(*support) / "Refloom";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path path = PosixPathToOffice(
      (folder / std::filesystem::path(kServerInfo[index].templateFile)).wstring());
  const auto& addIns = gWordApp->addIns();
  return std::find(addIns.begin(), addIns.end(), path) != addIns.end();
}

bool OZDesktopIsInstalled() {
  return TemplateIsInstalled(0);
}

bool OZWebIsInstalled() {
  return TemplateIsInstalled(1);
}

int GetServerCount() {
  return (OZDesktopIsInstalled() ? 1 : 0) + (OZWebIsInstalled() ? 1 : 0);
}

CString GetApplicationName() {
  if (ApplicationName().IsEmpty()) return CString(GetActiveServerName());
  return ApplicationName();
}

void ShowActiveApplicationUI() {
  ApplicationName() = CString(GetActiveServerName());
  IServer::SetFactory(GetActiveServer());
  UpdateRibbon();
}

// ---- Window titles.

namespace {
// The format with the application's name for its "%s".
std::string TitleWithApplicationName(const std::string& format) {
  const std::size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  std::string out = format;
  out.replace(at, 2, pf::wideToUtf8Replacing(GetApplicationName().View()));
  return out;
}
}  // namespace

void FormatWindowTitle(pf::Question& window, const std::string& format) {
  window.windowTitle = TitleWithApplicationName(format);
}

void FormatWindowTitle(pf::Question& window) {
  FormatWindowTitle(window, window.windowTitle);
}

void FormatWindowTitle(pf::Window& window) {
  const std::string format = window.title().utf8().value_or("");
  window.setTitle(pf::String::fromUtf8(TitleWithApplicationName(format)).value_or(window.title()));
}

CString FormatWindowTitle(unsigned stringID) {
  const std::wstring text(LoadCommandString(stringID).View());
  std::wstring out = text;
  if (const std::size_t at = out.find(L"%s"); at != std::wstring::npos)
    out.replace(at, 2, std::wstring(GetApplicationName().View()));
  return CString(std::wstring_view(out));
}

}  // namespace WT
