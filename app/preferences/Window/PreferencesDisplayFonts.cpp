// The display fonts panel (the size of the reference list's text) and the formatting panel
// (three switches the word processor's add-in reads).
#include <cstdlib>
#include <string>
#include <tuple>

#include "app/preferences/Window/PreferencesController.h"
#include "foundation/Common/Preferences.h"
#include "pf/ui/AttributedString.h"

namespace {

constexpr const char* kFontSizeKey = "prefLibraryDisplayFontSize.v20";
constexpr double kDefaultFontSize = 14;

// The float value of a text: 0 when it holds no number.
double FontSizeValue(const std::optional<pf::String>& text) {
  // Text after the number is ignored, so "14pt" gives 14, while an empty text or "abc" gives 0.
  if (!text) return 0;
  const std::string s = text->utf8().value_or("");
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  return end == s.c_str() ? 0 : value;
}

// A size as the platform writes a float: no trailing zeros ("16", "12.5").
std::string FontSizeText(double size) {
  std::string text = std::to_string(size);
  // to_string writes six decimals, so "12.500000" becomes "12.5" and "16.000000" becomes "16."
  // before the point is dropped. The point also stops the trimming, which keeps the zero of "10".
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// A switch of the formatting panel: on unless its stored text's integer value is 0.
bool FormattingSwitchOn(const char* key) {
  std::optional<pf::String> text = PreferencesController::GetPreferenceValue(key);
  // A key that was never stored counts as on. A stored text without a number reads as 0 and so
  // counts as off.
  return !text || std::atol(text->utf8().value_or("").c_str()) != 0;
}

}  // namespace

void PreferencesController::updateDisplayFontExampleTextField() {
  pf::TextField* example = libraryDisplayFontExampleTextField.get();
  if (!example || !m_displayFont) return;
  // The sample keeps its own text and just takes the new font, so this can be called after each
  // change of m_displayFont.
  example->setAttributedStringValue(pf::AttributedString(
      example->stringValue(),
      pf::AttributedString::Attributes{{pf::FontAttributeName, pf::Value(m_displayFont)}}));
}

void PreferencesController::setDefaultDisplayFontsPrefs() {
  // The size buttons are reached through the matrix that holds the default button. Row 2 is the
  // default size.
  if (pf::Button* normal = libraryDisplayDefaultButton.get())
    if (auto* sizes = dynamic_cast<RadioMatrix*>(normal->superview())) sizes->selectCellAtRow(2);
  m_displayFont = pf::Font::systemFontOfSize(kDefaultFontSize);
  updateDisplayFontExampleTextField();
}

// Row 2 is both the default and the answer for a size that matches no other row, which is why the
// search leaves it out. In that case the size becomes 14, whatever number was stored.
void PreferencesController::getCurrentDisplayFontsPrefs() {
  double size = FontSizeValue(GetPreferenceValue(kFontSizeKey));
  long row = 2;
  for (long i = 0; i < static_cast<long>(kFontSizes.size()); ++i)
    if (i != 2 && size == kFontSizes[static_cast<std::size_t>(i)]) row = i;
  if (row == 2) size = kDefaultFontSize;
  if (pf::Button* normal = libraryDisplayDefaultButton.get())
    if (auto* sizes = dynamic_cast<RadioMatrix*>(normal->superview())) sizes->selectCellAtRow(row);
  m_displayFont = pf::Font::systemFontOfSize(size);
  updateDisplayFontExampleTextField();
}

// The size comes from m_displayFont, not from the buttons, so each method that changes the
// selection must set that font too. Without a font, "14" is stored.
bool PreferencesController::saveDisplayFontsPrefs() {
  const double size = m_displayFont ? m_displayFont->pointSize() : kDefaultFontSize;
  SetPreferenceValue_value(kFontSizeKey, pf::Value(FontSizeText(size)));
  return true;
}

// Looks at the state of the buttons rather than at the sender. The default button is not in the
// table: when none of the other four is on, the size stays at 14.
void PreferencesController::changeFont(pf::Object*) {
  double size = kDefaultFontSize;
  const std::pair<pf::Weak<pf::Button>*, double> buttons[] = {
      {&libraryDisplaySmallestButton, kFontSizes[0]},
      {&libraryDisplaySmallButton, kFontSizes[1]},
      {&libraryDisplayLargeButton, kFontSizes[3]},
      {&libraryDisplayLargestButton, kFontSizes[4]}};
  for (const auto& [button, points] : buttons)
    if (pf::Button* b = button->get(); b && b->state() == pf::OnState) {
      size = points;
      break;
    }
  m_displayFont = pf::Font::systemFontOfSize(size);
  updateDisplayFontExampleTextField();
  setPanelDirty(kDisplayFontsPanel);
}

// ---- formatting

void PreferencesController::setDefaultFormattingPrefs() {
  // This only ticks the boxes; saveFormattingPrefs stores them.
  for (pf::Weak<pf::Button>* b : {&suggestButton, &omitButton, &mergeButton})
    if (pf::Button* check = b->get()) check->setState(pf::OnState);
}

void PreferencesController::getCurrentFormattingPrefs() {
  const std::pair<pf::Weak<pf::Button>*, const char*> rows[] = {
      {&suggestButton, "formattingSuggestIndicator"},
      {&omitButton, "formattingOmitIndicator"},
      {&mergeButton, "formattingMergeIndicator"}};
  for (const auto& [button, key] : rows)
    if (pf::Button* check = button->get())
      check->setState(FormattingSwitchOn(key) ? pf::OnState : pf::OffState);
}

bool PreferencesController::saveFormattingPrefs() {
  namespace F = Common::FormattingPrefs;
  const std::tuple<pf::Weak<pf::Button>*, const char*, Common::CPrefBool*> rows[] = {
      {&suggestButton, "formattingSuggestIndicator", &F::bSuggestAddin},
      {&omitButton, "formattingOmitIndicator", &F::bOmitAuthorYear},
      {&mergeButton, "formattingMergeIndicator", &F::bMergeDuplicates}};
  // The typed preferences read the same keys: their cached values follow.
  for (const auto& [button, key, preference] : rows) {
    pf::Button* check = button->get();
    // Any state but off is stored as "1". The key is written before Synch, which would otherwise
    // pick up the previous value.
    SetPreferenceValue_value(key, pf::Value(check && check->state() != pf::OffState ? "1" : "0"));
    preference->Synch();
  }
  return true;
}
