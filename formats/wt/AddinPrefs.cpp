/*
 * Turns stored preferences into typed settings for the add-in: general options, command key
 * bindings and the online account password. Key lookups go from a command number to a key name,
 * then through the bindings built from the default table. Password calls first read the current
 * server and e-mail address, since these two select the encrypted item.
 */
#include "formats/wt/AddinPrefs.h"

#include <cwchar>
#include <utility>

#include "foundation/CPHelpers2.0/_CNativePrefs.h"
#include "foundation/Common/CEncryptedPrefString.h"
#include "pf/Keychain.h"

namespace Refloom {

void UseAddinPreferenceDomain(bool on) {
  static_assert(std::char_traits<char>::length(kAddinPreferenceDomain) > 0);
  Ovalith::CP::Private::_CNativePrefs::use_addin_domain(on);
}

}  // namespace Refloom

// Writes back only an out-of-range value: 0 is stored as 1 and 7200 as 3600, while 30 causes no
// write.
OZPrefs::OZPrefs() {
  const int interval = ScanInterval;
  if (interval < 1) {
    ScanInterval = 1;
  } else if (interval > 3600) {
    ScanInterval = 3600;
  }
}

namespace SharedGroupsPrefs {
Common::CPrefBool& bSearchSharedGroups() {
  // Built on the first call and then shared, so callers hold a reference to one object, unlike the
  // short-lived OZPrefs.
  static Common::CPrefBool pref(L"Addin\\Preferences", L"SearchSharedGroups", false);
  return pref;
}
}  // namespace SharedGroupsPrefs

namespace {

constexpr const wchar_t* kKeyCommandsSection = L"Addin\\KeyCommands";

struct DefaultBinding {
  const wchar_t* key;
  Refloom::HotKey def;
};

// Row order fixes the index used by At(). In {49, 4096, 4608, 0}, 49 is the character 1 and 4608
// is key code 18 times 256. Rows with {} start unbound.
const DefaultBinding kDefaultBindings[OZKeyboardPrefs::kBindingCount] = {
    {L"RefloomPlus", {49, 4096, 4608, 0}},
    {L"xRefloomWord", {49, 4096, 4608, 0}},
    {L"OZFindCitations", {55, 4096, 6656, 0}},
    {L"RefloomInsertCit", {50, 4096, 4864, 0}},
    {L"OZInsertNote", {48, 4096, 7424, 0}},
    {L"RefloomInsertFigure", {}},
    {L"OZUpdateBibliography", {}},
    {L"RefloomFormatBib", {51, 4096, 5120, 0}},
    {L"InstantFormatting", {}},
    {L"OZToggleInstantFormatting", {}},
    {L"OZInstantFormattingDlg", {}},
    {L"OZToggleCategorizeReferences", {}},
    {L"OZCategorizeReferencesDlg", {}},
    {L"OZEditCitations", {54, 4096, 5632, 0}},
    {L"RefloomEditCitedRefs", {53, 4096, 5888, 0}},
    {L"RefloomUnformatCits", {52, 4096, 5376, 0}},
    {L"OZRemoveCodes", {}},
    {L"RefloomExportEmbeddedLibrary", {56, 4096, 7168, 0}},
    {L"OZConvertWordCitations", {}},
    {L"OZExportWordCitations", {}},
    {L"OZExportWordMasterList", {}},
    {L"OZVenuefit", {}},
    {L"RefloomPreferences", {57, 4096, 6400, 0}},
    {L"OZHelp", {}},
};

// The key of each command number.
const wchar_t* const kCommandKeys[] = {
    L"xRefloomWord",
    L"OZFindCitations",
    L"RefloomFormatBib",
    L"RefloomPlus",
    L"RefloomInsertCit",
    L"OZEditCitations",
    L"OZInsertNote",
    L"RefloomEditCitedRefs",
    L"RefloomUnformatCits",
    L"OZRemoveCodes",
    L"RefloomExportEmbeddedLibrary",
    L"OZVenuefit",
    L"RefloomPreferences",
    L"OZHelp",
};

template <std::size_t... I>
std::array<Refloom::CProfileHotKey, sizeof...(I)> MakeBindings(std::index_sequence<I...>) {
  return {Refloom::CProfileHotKey(kKeyCommandsSection, kDefaultBindings[I].key,
                                  kDefaultBindings[I].def)...};
}

}  // namespace

OZKeyboardPrefs::OZKeyboardPrefs()
    : bindings_(MakeBindings(std::make_index_sequence<kBindingCount>())) {}

// Clears extra in the returned copy, whatever the binding holds. An unbound command and an unknown
// name look the same to the caller.
Refloom::HotKey OZKeyboardPrefs::Binding(const wchar_t* key) {
  for (auto& b : bindings_) {
    if (b.Key() == key) {
      Refloom::HotKey k = b;
      return Refloom::HotKey{k.key, k.modifiers, k.keyCode, 0};
    }
  }
  return {};
}

// Both bounds are checked before indexing. Command 2 selects RefloomFormatBib, whose default is
// {51, 4096, 5120, 0}.
Refloom::HotKey OZKeyboardPrefs::GetHotKey(int command) {
  if (command < 0 || command >= static_cast<int>(std::size(kCommandKeys))) return {};
  return Binding(kCommandKeys[command]);
}

std::wstring OnlineAccountPrefs::LoadPassword() {
  const std::wstring server = static_cast<const wchar_t*>(ServerAddress);
  const std::wstring account = static_cast<const wchar_t*>(EmailAddress);
  if (server.empty() || account.empty()) return {};
  try {
    Common::CEncryptedPrefString stored(server.c_str(), account.c_str(), L"");
    // The returned wstring is made before stored is destroyed, so the caller gets its own copy.
    return static_cast<const wchar_t*>(stored);
  } catch (int) {
    return {};
  }
}

// A missing address and a refused assignment both give kParameterError; a thrown int status is
// returned unchanged.
int OnlineAccountPrefs::SavePassword(const std::wstring& password) {
  const std::wstring server = static_cast<const wchar_t*>(ServerAddress);
  const std::wstring account = static_cast<const wchar_t*>(EmailAddress);
  if (server.empty() || account.empty()) return pf::Keychain::kParameterError;
  try {
    Common::CEncryptedPrefString stored(server.c_str(), account.c_str(), L"");
    if (!(stored = password)) return pf::Keychain::kParameterError;
    return 0;
  } catch (int status) {
    return status;
  }
}

OZKeyboardPrefs& gKeyboardPrefs() {
  static OZKeyboardPrefs prefs;
  return prefs;
}
