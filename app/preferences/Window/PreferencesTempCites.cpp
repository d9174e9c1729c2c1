// The temporary citations panel: the five symbols of a citation typed into a document,
// the field that may stand for the record number, and three examples built from them.
#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/preferences/Window/PreferencesController.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/UserDefaults.h"

namespace {

// Holds the position of the chosen item in the pop-up as decimal text, not the name of the field.
constexpr const char* kRecNumFieldKey = "tempCiteRecNumField";

std::wstring TempCiteText(const pf::Weak<pf::TextField>& field) {
  pf::TextField* f = field.get();
  return f ? Common::WideText(f->stringValue()) : std::wstring();
}

void SetTempCiteText(const pf::Weak<pf::TextField>& field, const std::wstring& text) {
  if (pf::TextField* f = field.get())
    f->setStringValue(pf::String::fromWide(text).value_or(pf::String()));
}

// The examples are formatted from UTF-8, while saving needs the wide text of TempCiteText. A
// missing field or a failed conversion gives empty text here.
std::string TempCiteUtf8(const pf::Weak<pf::TextField>& field) {
  pf::TextField* f = field.get();
  return f ? f->stringValue().utf8().value_or("") : std::string();
}

// A format of the string table, with an empty default, filled with UTF-8 texts.
pf::String TempCiteExample(const char* key, const std::vector<std::string>& args) {
  // The single space marks a text that was not found: a pattern equal to it gives an empty example
  // and is not formatted.
  const pf::String pattern = Common::PlatformText(Common::LocalizedText(key, " "));
  std::vector<pf::String::FormatArg> values(args.begin(), args.end());
  return pattern == pf::String(u" ") ? pf::String() : pf::String::formatWith(pattern, values);
}

}  // namespace

// Builds the examples from what the controls show now, not from the stored preferences, so it has
// to run after the controls are filled.
void PreferencesController::tempCitesSetExamples() {
  const std::string open = TempCiteUtf8(leftDelimiterTextField);
  const std::string close = TempCiteUtf8(rightDelimiterTextField);
  const std::string prefix = TempCiteUtf8(prefixMarkerTextField);
  const std::string marker = TempCiteUtf8(recNumMarkerTextField);
  const std::string notes = TempCiteUtf8(notesIndicatorTextField);
  pf::Button* useField = useFieldButton.get();
  pf::PopUpButton* popup = fieldPopup.get();
  // Here any state but off counts as on, while useFieldChanged and saveTempCitesPrefs ask for the
  // on state itself.
  const bool byField = useField && useField->state() != pf::OffState;
  const std::string field = popup ? popup->titleOfSelectedItem().utf8().value_or("") : "";
  // With the marker "#" the two sample identifiers are "#71" and "#117". When a field stands for
  // the record number, its title replaces both marker and number, and the two become the same.
  const std::string typicalId = byField ? field : marker + "71";
  const std::string prefixId = byField ? field : marker + "117";
  if (pf::TextField* f = notesTypicalCite.get())
    f->setStringValue(TempCiteExample("IDS_TYPICAL_CITATION", {open, typicalId, close}));
  if (pf::TextField* f = notesPrefixCite.get())
    f->setStringValue(TempCiteExample("IDS_CITATION_WITH_PREFIX", {open, prefix, prefixId, close}));
  if (pf::TextField* f = notesNoteCite.get())
    f->setStringValue(TempCiteExample("IDS_TEXT_NOTE_CITATION", {open, notes, close}));
}

// Only the check box itself changes whether the pop-up is enabled; a call from another sender just
// rebuilds the examples.
void PreferencesController::useFieldChanged(pf::Object* sender) {
  if (pf::Button* useField = useFieldButton.get(); useField && sender == useField)
    if (pf::PopUpButton* popup = fieldPopup.get())
      popup->setEnabled(useField->state() == pf::OnState);
  tempCitesSetExamples();
}

// Fills the controls and stores nothing: the defaults reach the preferences only through
// saveTempCitesPrefs.
void PreferencesController::setDefaultTempCitesPrefs() {
  namespace Prefs = Common::Preferences;
  SetTempCiteText(leftDelimiterTextField, Prefs::strOpenExpr.GetDefault());
  SetTempCiteText(rightDelimiterTextField, Prefs::strCloseExpr.GetDefault());
  SetTempCiteText(recNumMarkerTextField, Prefs::strRecNumMarker.GetDefault());
  SetTempCiteText(prefixMarkerTextField, Prefs::strPrefixMarker.GetDefault());
  SetTempCiteText(notesIndicatorTextField, Prefs::strNotesIndicator.GetDefault());
  if (pf::Button* useField = useFieldButton.get())
    useField->setState(Prefs::bUseOtherField.GetDefault() ? pf::OnState : pf::OffState);
  if (pf::PopUpButton* popup = fieldPopup.get()) {
    popup->setEnabled(false);
    if (popup->numberOfItems() > 0) popup->selectItemAtIndex(0);
  }
  // Comes last because the examples are read back from the controls set above.
  tempCitesSetExamples();
}

void PreferencesController::getCurrentTempCitesPrefs() {
  namespace Prefs = Common::Preferences;
  std::optional<pf::String> recNumField = GetPreferenceValue(kRecNumFieldKey);
  // Without a stored position the defaults go into the controls first, but they are not the final
  // word: the steps below fill the same controls again from the preferences.
  if (!recNumField) {
    setDefaultTempCitesPrefs();
    recNumField = GetPreferenceValue(kRecNumFieldKey);
  }
  // The preferences differ in type, so they are refreshed through their common base before any of
  // them is read.
  for (Common::CPreferenceBase* p : std::initializer_list<Common::CPreferenceBase*>{
           &Prefs::strCloseExpr, &Prefs::strOpenExpr, &Prefs::strRecNumMarker,
           &Prefs::strPrefixMarker, &Prefs::strNotesIndicator, &Prefs::bUseOtherField})
    p->Synch();
  SetTempCiteText(rightDelimiterTextField, static_cast<const wchar_t*>(Prefs::strCloseExpr));
  SetTempCiteText(leftDelimiterTextField, static_cast<const wchar_t*>(Prefs::strOpenExpr));
  SetTempCiteText(recNumMarkerTextField, static_cast<const wchar_t*>(Prefs::strRecNumMarker));
  SetTempCiteText(prefixMarkerTextField, static_cast<const wchar_t*>(Prefs::strPrefixMarker));
  SetTempCiteText(notesIndicatorTextField, static_cast<const wchar_t*>(Prefs::strNotesIndicator));
  const bool byField = Prefs::bUseOtherField;
  if (pf::Button* useField = useFieldButton.get())
    useField->setState(byField ? pf::OnState : pf::OffState);
  if (pf::PopUpButton* popup = fieldPopup.get()) {
    popup->setEnabled(byField);
    // Text that is not a number becomes 0, as does a missing value.
    const long index = recNumField ? std::atol(recNumField->utf8().value_or("0").c_str()) : 0;
    // A stored position may no longer fit the pop-up. With 5 items, 4 is kept, while 5 or -1 falls
    // back to the first item.
    popup->selectItemAtIndex(index >= 0 && index < popup->numberOfItems() ? index : 0);
  }
  tempCitesSetExamples();
}

// All five symbols are read and checked together before the first is assigned, so a refused set
// leaves every preference as it was and returns false.
bool PreferencesController::saveTempCitesPrefs() {
  namespace Prefs = Common::Preferences;
  const std::wstring open = TempCiteText(leftDelimiterTextField);
  const std::wstring close = TempCiteText(rightDelimiterTextField);
  const std::wstring notes = TempCiteText(notesIndicatorTextField);
  const std::wstring prefix = TempCiteText(prefixMarkerTextField);
  const std::wstring marker = TempCiteText(recNumMarkerTextField);
  // The arguments are all plain wide strings, so the compiler would not notice two in the wrong
  // order: open, close, notes, prefix, marker.
  if (!Prefs::ValidateCitationSymbols(open.c_str(), close.c_str(), notes.c_str(), prefix.c_str(),
                                      marker.c_str())) {
    (void)OZBasicAlert(Common::localized("Refloom"), Common::localized("IDS_CITATION_MARKER"),
                       std::nullopt, std::nullopt, std::nullopt);
    return false;
  }
  bool stored = (Prefs::strCloseExpr = close);
  // The assignment stands to the left of && so that it runs even when an earlier one failed. The
  // other way round, the first failure would skip the remaining symbols.
  stored = (Prefs::strOpenExpr = open) && stored;
  stored = (Prefs::strRecNumMarker = marker) && stored;
  stored = (Prefs::strPrefixMarker = prefix) && stored;
  stored = (Prefs::strNotesIndicator = notes) && stored;
  const long index = fieldPopup.get() ? fieldPopup.get()->indexOfSelectedItem() : 0;
  // No selection (-1) is written as 0. The number goes in as text, which getCurrentTempCitesPrefs
  // parses again, and the outcome of this write is not part of the result.
  SetPreferenceValue_value(kRecNumFieldKey, pf::Value(std::to_string(index < 0 ? 0 : index)));
  Prefs::strOtherField.Synch();
  pf::Button* useField = useFieldButton.get();
  // The whole condition is what gets assigned, since && binds tighter than =; a missing check box
  // therefore stores false.
  stored = (Prefs::bUseOtherField = useField && useField->state() == pf::OnState) && stored;
  return stored;
}
