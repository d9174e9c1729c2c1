// The panels of switches: Find Full Text (its sources, the link resolver and the sign-in
// address), read status and term lists.
#include <cstdlib>
#include <string>
#include <tuple>

#include "app/preferences/Window/PreferencesController.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"

namespace {

// A button that is not there is passed over, so the panel code can set its switches without
// testing each one.
void SetSwitch(const pf::Weak<pf::Button>& button, bool on) {
  if (pf::Button* b = button.get()) b->setState(on ? pf::OnState : pf::OffState);
}

// A missing button reads as off. The comparison is with OffState, so a state that is neither on
// nor off counts as on.
bool SwitchOn(const pf::Weak<pf::Button>& button) {
  pf::Button* b = button.get();
  return b && b->state() != pf::OffState;
}

// Stores a switch through its typed preference, read again first so that its cache
// matches what the store holds.
bool StoreSwitch(Common::CPrefBool& preference, const pf::Weak<pf::Button>& button) {
  preference.Synch();
  return preference = SwitchOn(button);
}

// The text counterpart of StoreSwitch; a field that is not there stores empty text.
bool StoreText(Common::CPrefString& preference, const pf::Weak<pf::TextField>& field) {
  preference.Synch();
  pf::TextField* f = field.get();
  return preference = f ? Common::WideText(f->stringValue()) : std::wstring();
}

void ShowText(const pf::Weak<pf::TextField>& field, Common::CPrefString& preference) {
  // Read again before the value is taken, so that the field shows what the store holds and not an
  // older cached text.
  preference.Synch();
  if (pf::TextField* f = field.get())
    f->setStringValue(
        pf::String::fromWide(static_cast<const wchar_t*>(preference)).value_or(pf::String()));
}

// Ties a check box to the preference it shows. The box is a pointer to member, so the table needs
// no controller; a method reaches its own box with this->*check.
struct FullTextSwitch {
  pf::Weak<pf::Button> PreferencesController::*check;
  Common::CPrefBool* preference;
};

// The default, load and save methods of Find Full Text loop over this one table, so a new source
// is added here and nowhere in them. The array's size must grow with it: a size larger than the
// number of rows leaves null pointers at the end, which the loops would follow.
std::array<FullTextSwitch, 4> FullTextSources() {
  namespace Prefs = Common::Preferences;
  using Prefs_ = PreferencesController;
  return {{{&Prefs_::useOrvikLinksServiceCheck, &Prefs::bFindFullTextUseOrvikLinks},
           {&Prefs_::useDOIServiceCheck, &Prefs::bFindFullTextUseDOI},
           {&Prefs_::usePubMedServiceCheck, &Prefs::bFindFullTextUsePubMed},
           {&Prefs_::useOpenURLServiceCheck, &Prefs::bFindFullTextUseOpenURL}}};
}

// The resolver is loaded and saved through this key, not through the typed strOpenURLPath.
constexpr const char* kOpenURLPathKey = "openURLPath";

// The resolver a new user starts with: none, since every campus has its own; OpenURL links
// are offered once the user names one.
pf::String DefaultResolverText() {
  return pf::String();
}

}  // namespace

// ---- Find Full Text

void PreferencesController::setDefaultFindFullTextPrefs() {
  // The loop's reference into the returned array is sound, since a range-for keeps the temporary
  // array alive until it ends. Here the defaults reach the controls and nothing is stored.
  for (const FullTextSwitch& s : FullTextSources())
    SetSwitch(this->*s.check, s.preference->GetDefault());
  if (pf::TextField* f = authenticateURLTextField.get())
    f->setStringValue(
        pf::String::fromWide(Common::Preferences::strFindFullTextAuthenticateUrl.GetDefault())
            .value_or(pf::String()));
  if (pf::TextField* f = openURLPathTextField.get()) f->setStringValue(DefaultResolverText());
  SetSwitch(findFullTextAfterImportCheck,
            Common::Preferences::bFindFullTextInvokeAfterImport.GetDefault());
}

void PreferencesController::getCurrentFindFullTextPrefs() {
  namespace Prefs = Common::Preferences;
  for (const FullTextSwitch& s : FullTextSources()) {
    s.preference->Synch();
    SetSwitch(this->*s.check, *s.preference);
  }
  ShowText(authenticateURLTextField, Prefs::strFindFullTextAuthenticateUrl);
  // A resolver never stored shows the default text; the other settings keep what the
  // user stored.
  std::optional<pf::String> resolver = GetPreferenceValue(kOpenURLPathKey);
  // The test is for a missing value, not for empty text: a resolver the user stored as empty is
  // shown as stored.
  if (pf::TextField* f = openURLPathTextField.get())
    f->setStringValue(resolver ? *resolver : DefaultResolverText());
  Prefs::bFindFullTextInvokeAfterImport.Synch();
  SetSwitch(findFullTextAfterImportCheck, Prefs::bFindFullTextInvokeAfterImport);
}

bool PreferencesController::saveFindFullTextPrefs() {
  namespace Prefs = Common::Preferences;
  bool stored = true;
  // StoreSwitch stands left of && so that the remaining sources are still stored after one gives
  // false; the other way round, the first false would skip them.
  for (const FullTextSwitch& s : FullTextSources())
    stored = StoreSwitch(*s.preference, this->*s.check) && stored;
  // An empty resolver is a value too: the address is stored even when it is the same.
  pf::TextField* resolver = openURLPathTextField.get();
  // A missing field, or text that has no UTF-8 form, is stored as an empty string.
  SetPreferenceValue_value(
      kOpenURLPathKey,
      pf::Value(resolver ? resolver->stringValue().utf8().value_or("") : std::string()));
  // Comes after the write by key, so that the typed preference reads the store as it now stands.
  Prefs::strOpenURLPath.Synch();
  stored = StoreText(Prefs::strFindFullTextAuthenticateUrl, authenticateURLTextField) && stored;
  // The last switch is stored before the earlier result is looked at, so a false from above does
  // not skip it.
  return StoreSwitch(Prefs::bFindFullTextInvokeAfterImport, findFullTextAfterImportCheck) && stored;
}

// ---- read status

void PreferencesController::setDefaultReadStatusPrefs() {
  namespace Prefs = Common::Preferences;
  SetSwitch(readIfOpenInLibWindowPanes, Prefs::bReadIfOpenInLibWindowPanes.GetDefault());
  SetSwitch(readIfRatingIsChanged, Prefs::bReadIfRatingIsChanged.GetDefault());
  SetSwitch(boldIfUnreadCheck, Prefs::bBoldUnreadReferences.GetDefault());
}

void PreferencesController::getCurrentReadStatusPrefs() {
  namespace Prefs = Common::Preferences;
  // The rows hold addresses of this controller's own weak references, so the loop works on the
  // live check boxes and copies none. saveReadStatusPrefs names the same three pairs, and the two
  // lists have to stay alike.
  const std::pair<pf::Weak<pf::Button>*, Common::CPrefBool*> rows[] = {
      {&readIfOpenInLibWindowPanes, &Prefs::bReadIfOpenInLibWindowPanes},
      {&readIfRatingIsChanged, &Prefs::bReadIfRatingIsChanged},
      {&boldIfUnreadCheck, &Prefs::bBoldUnreadReferences}};
  for (const auto& [check, preference] : rows) {
    preference->Synch();
    SetSwitch(*check, *preference);
  }
}

bool PreferencesController::saveReadStatusPrefs() {
  namespace Prefs = Common::Preferences;
  bool stored = StoreSwitch(Prefs::bReadIfOpenInLibWindowPanes, readIfOpenInLibWindowPanes);
  // As in the other saves, the call comes before stored in the &&, so the three switches are
  // stored whatever the earlier ones gave.
  stored = StoreSwitch(Prefs::bReadIfRatingIsChanged, readIfRatingIsChanged) && stored;
  return StoreSwitch(Prefs::bBoldUnreadReferences, boldIfUnreadCheck) && stored;
}

// ---- term lists

void PreferencesController::setDefaultTermListPrefs() {
  // These three have their default, on, written here, which agrees with the load, where a missing
  // value also shows as on.
  for (pf::Weak<pf::Button>* b :
       {&suggestCheckbox, &updateWhenImportingCheckbox, &updateDuringDataEntryCheckbox})
    SetSwitch(*b, true);
}

void PreferencesController::getCurrentTermListPrefs() {
  // The keys are repeated in saveTermListPrefs and must match there, or a saved switch would not
  // be found again.
  const std::pair<pf::Weak<pf::Button>*, const char*> rows[] = {
      {&suggestCheckbox, "termsSuggestAsYouType"},
      {&updateWhenImportingCheckbox, "termsUpdateDuringImportRefs"},
      {&updateDuringDataEntryCheckbox, "termsUpdateDuringDataEntry"}};
  for (const auto& [check, key] : rows) {
    std::optional<pf::String> stored = GetPreferenceValue(key);
    // A missing value means on. A stored "1" gives on and "0" gives off; text that is not a number
    // also gives off, because atol returns 0 for it.
    SetSwitch(*check, !stored || std::atol(stored->utf8().value_or("").c_str()) != 0);
  }
}

bool PreferencesController::saveTermListPrefs() {
  namespace Prefs = Common::Preferences;
  const std::tuple<pf::Weak<pf::Button>*, const char*, Common::CPrefBool*> rows[] = {
      {&suggestCheckbox, "termsSuggestAsYouType", &Prefs::bSuggestTerms},
      {&updateWhenImportingCheckbox, "termsUpdateDuringImportRefs", &Prefs::bUpdateTermsOnImport},
      {&updateDuringDataEntryCheckbox, "termsUpdateDuringDataEntry", &Prefs::bUpdateTermsOnEntry}};
  for (const auto& [check, key, preference] : rows) {
    // Written by key as "1" or "0", the form the load parses. The typed preference is synched
    // after the write and not before, so that its cache takes up the new value.
    SetPreferenceValue_value(key, pf::Value(SwitchOn(*check) ? "1" : "0"));
    preference->Synch();
  }
  return true;
}
