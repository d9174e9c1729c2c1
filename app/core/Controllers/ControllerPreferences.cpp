#include "app/core/Controllers/ControllerPreferences.h"

#include <map>
#include <utility>

#include "app/core/Controllers/ConfirmationSettings.h"
#include "foundation/Common/CPrefInt.h"
#include "foundation/Common/CPrefString.h"

namespace Controller::PrivateToControllerImplementations {

namespace {

constexpr wchar_t kSection[] = L"Preferences";

// A confirmation the controllers read and write as "T" (ask) or "F": kept in the one
// boolean setting of its key that the window's confirmations use too.
class CPrefConfirmation : public Common::CPrefString {
 public:
  CPrefConfirmation(const wchar_t* key, const char* name)
      : Common::CPrefString(kSection, key, L"T"), m_name(name) {}
  void Synch() override { SetCachedValue(ConfirmationSettings::shouldShow(m_name) ? L"T" : L"F"); }

 protected:
  bool StoreValue(const std::wstring& value) override {
    return ConfirmationSettings::setShow(m_name, value != L"F");
  }

 private:
  const char* m_name;
};

Common::CPrefInt s_groupPaneWidth(kSection, L"GroupPaneWidth", 200);
CPrefConfirmation s_confirmClearGroup(L"ShowClearGroupDialog", "ShowClearGroupDialog");
CPrefConfirmation s_confirmDeleteGroup(L"ShowDeleteGroupDialog",
                                       ConfirmationSettings::kShowDeleteGroupDialog);
CPrefConfirmation s_confirmDeleteFromGroup(L"ShowDeleteFromDialog",
                                           ConfirmationSettings::kShowDeleteFromDialog);
CPrefConfirmation s_confirmDeleteGroupSet(L"ShowDeleteGroupSet",
                                          ConfirmationSettings::kShowDeleteGroupSet);
CPrefConfirmation s_confirmDeleteReference(L"ShowDeleteDialog",
                                           ConfirmationSettings::kShowDeleteDialog);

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
