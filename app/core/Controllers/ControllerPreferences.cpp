#include "app/core/Controllers/ControllerPreferences.h"

#include <map>
#include <utility>

#include "foundation/Common/CPrefInt.h"
#include "foundation/Common/CPrefString.h"

namespace Controller::PrivateToControllerImplementations {

namespace {

constexpr wchar_t kSection[] = L"Preferences";

Common::CPrefInt s_groupPaneWidth(kSection, L"GroupPaneWidth", 200);
Common::CPrefString s_confirmClearGroup(kSection, L"ShowClearGroupDialog", L"T");
Common::CPrefString s_confirmDeleteGroup(kSection, L"ShowDeleteGroupDialog", L"T");
Common::CPrefString s_confirmDeleteFromGroup(kSection, L"ShowDeleteFromDialog", L"T");
Common::CPrefString s_confirmDeleteGroupSet(kSection, L"ShowDeleteGroupSet", L"T");
Common::CPrefString s_confirmDeleteReference(kSection, L"ShowDeleteDialog", L"T");

const std::pair<std::int64_t, Common::CPreferenceBase*> s_aPrefs[] = {
    {0, &s_groupPaneWidth},         {1, &s_confirmClearGroup},     {2, &s_confirmDeleteGroup},
    {3, &s_confirmDeleteFromGroup}, {4, &s_confirmDeleteGroupSet}, {6, &s_confirmDeleteReference},
};

std::map<std::int64_t, Common::CPreferenceBase*> s_prefs;

}  // namespace

Common::CPreferenceBase* lookup_controller_preference(std::int64_t id) {
  if (s_prefs.empty()) {
    for (const auto& [prefId, pref] : s_aPrefs)
      s_prefs.emplace(prefId, pref);
  }
  auto found = s_prefs.find(id);
  return found == s_prefs.end() ? nullptr : found->second;
}

}  // namespace Controller::PrivateToControllerImplementations
