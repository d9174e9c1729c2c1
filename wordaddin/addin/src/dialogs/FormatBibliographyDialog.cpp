/*
 * Runs three modal dialogs of the Word add-in, for formatting a bibliography, for text attributes
 * and for instant formatting settings, plus a style browser opened from the first. Each controller
 * fills its controls in LoadDialogData and checks and stores them in SaveDialogData, which returns
 * false to refuse. The bibliography and instant formatting controllers work on a data object
 * reached through m_pData, and the bibliography one is filled from and copied back to the
 * document's specs with the << and >> operators. Lengths are held in twips, 1440 to the inch, and
 * turned into text and back by the helpers at the top. Most lists and messages depend on the
 * active server, and server id 1 changes which controls are shown.
 */
#include "wordaddin/addin/src/dialogs/FormatBibliographyDialog.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <regex>

#include "formats/link/AddinEventHandler.h"
#include "formats/link/IServer.h"
#include "mfc/AfxMessageBox.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/dialogs/DialogControls.h"
#include "wordaddin/dialogs/TextCompare.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocument.h"

namespace CocoaDialogs {

namespace {

// Ids of command strings. The first two load formats that take one name through swprintf, while
// 22046 is shown as it stands by ShowMessage.
constexpr unsigned kMsgStyleNotValid = 22047;
constexpr unsigned kMsgNoLongerOpen = 22032;
constexpr unsigned kMsgBadDelimiters = 22046;

// Text that is not valid UTF-8 becomes an empty string instead of an error, so callers cannot tell
// it from empty input.
pf::String Utf(const std::string& text) {
  return pf::String::fromUtf8(text).value_or(pf::String());
}

std::string U8(const pf::String& text) {
  return text.utf8().value_or("");
}

// Reads the C locale now in force in the process, which has '.' until setlocale is called. An
// empty decimal point also falls back to '.'.
char DecimalPoint() {
  const lconv* conv = ::localeconv();
  return conv && conv->decimal_point && *conv->decimal_point ? *conv->decimal_point : '.';
}

// Shows an OK alert with the text.
void Tell(const pf::String& text) {
  const std::wstring wide = pf::utf16ToWideReplacing(text.units());
  (void)AfxMessageBox(wide.c_str(), 0);
}

// The one ordering for style names. Sorting and the duplicate test both go through it, so names
// that differ only in case count as equal in both.
int CompareStyleNames(const pf::String& a, const pf::String& b) {
  return StSetLocale::CompareTextIgnoringCase(pf::utf16ToWideReplacing(a.units()),
                                              pf::utf16ToWideReplacing(b.units()));
}

bool SameStyleName(const pf::String& a, const pf::String& b) {
  return CompareStyleNames(a, b) == 0;
}

}  // namespace

// ---- lengths

bool LocaleUsesMetric() {
  // The empty name takes the measurement setting from the user's environment, whatever locale the
  // process itself has set. If no locale can be made, the answer is false and lengths are shown in
  // inches.
  locale_t locale = ::newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) return false;
  // 1 metric, 2 the United States' measures.
  const char* measure = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
  // The item points to a byte whose value is 1, not to the character '1'. It belongs to the locale
  // object, so it has to be read before freelocale.
  const bool metric = measure && *measure == 1;
  ::freelocale(locale);
  return metric;
}

// Divides by the twips in a centimetre or an inch and keeps three decimals. For example, 720 twips
// give "1.270 cm" under metric and "0.500 in" otherwise. The rounding means that a length read
// back from the text can differ slightly from the one that was shown.
pf::String localizedMeasurement(int twips) {
  const bool metric = LocaleUsesMetric();
  const double value =
      metric ? static_cast<float>(twips / 566.9291) : static_cast<float>(twips / 1440.0);
  char number[64];
  std::snprintf(number, sizeof number, "%.3f", value);
  std::string text = number;
  std::replace(text.begin(), text.end(), '.', DecimalPoint());
  return Utf(text + " " + U8(NSLoadString(metric ? "cm" : "in")));
}

// Reads an optional sign, then digits with at most one decimal point, then looks for a unit in
// whatever follows. Returns false for blank text or text without a digit, and then leaves twips
// and unit as the caller set them, which is why callers initialize both.
bool _getValidatedDimensionFromString_value_dimType(const pf::String& text, int& twips,
                                                    DimensionUnit& unit) {
  const std::string s = U8(text);
  std::size_t at = s.find_first_not_of(" \t");
  if (at == std::string::npos) return false;
  std::string number;
  if (s[at] == '-' || s[at] == '+') number += s[at++];
  bool digits = false, point = false;
  for (; at < s.size(); ++at) {
    const char c = s[at];
    if (c >= '0' && c <= '9') {
      number += c;
      digits = true;
    } else if (!point && (c == DecimalPoint() || c == '.')) {
      number += '.';
      point = true;
    } else {
      break;
    }
  }
  // A lone sign or point gets this far without being a number.
  if (!digits) return false;
  const double value = std::strtod(number.c_str(), nullptr);
  const std::string rest = s.substr(at);
  // Inches apply when no pattern matches, even where the locale is metric, so a bare "2" means two
  // inches.
  unit = kInches;
  // The patterns are tried in the order of DimensionUnit and the first match wins. They are
  // searched for anywhere in the rest, ignoring case, so the order matters if a text could match
  // two of them.
  for (int i = 0; i < 5; ++i) {
    const std::string pattern = U8(NSLoadString(regexUnits[i], regexUnits[i]));
    try {
      if (std::regex_search(rest, std::regex(pattern, std::regex::icase))) {
        unit = static_cast<DimensionUnit>(i);
        break;
      }
    } catch (const std::regex_error&) {
      // A localization's pattern that does not compile matches nothing.
      continue;
    }
  }
  // Truncated toward zero; the products of the factors land a hair below a whole twip.
  const double exact = value * factors[unit];
  // The nudge goes away from zero for either sign: 719.9999999999 becomes 720 and -719.9999999999
  // becomes -720, while a real fraction such as 719.6 is still cut to 719.
  twips = static_cast<int>(std::trunc(exact + (exact < 0 ? -1e-9 : 1e-9)));
  return true;
}

// Unreadable text gives 0, the same as a typed zero. Where the difference matters, call
// _isDimensionInRange_min_max first, as SaveDialogData does.
int _getDimensionFromString(const pf::String& text) {
  int twips = 0;
  DimensionUnit unit = kInches;
  return _getValidatedDimensionFromString_value_dimType(text, twips, unit) ? twips : 0;
}

// Tests a typed length against bounds in twips, both inclusive. On failure it tells the user
// itself, so the caller only has to move the focus. The message gives the bounds in the unit the
// user typed.
bool _isDimensionInRange_min_max(const pf::String& text, int min, int max) {
  int twips = 0;
  DimensionUnit unit = kInches;
  const bool read = _getValidatedDimensionFromString_value_dimType(text, twips, unit);
  if (read && min <= twips && twips <= max) return true;
  // Text that could not be read names no unit, so the bounds are given in inches.
  if (!read) unit = kInches;
  const std::string format = U8(NSLoadString("The value should be between %.3f and %.3f %@.",
                                             "The value should be between %.3f and %.3f %@."));
  char bounds[128];
  std::string filled = format;
  // The unit name has to go in before snprintf, which does not know "%@". It becomes part of the
  // format string, which leaves just the two %.3f for the bounds.
  const std::size_t unitAt = filled.find("%@");
  if (unitAt != std::string::npos) filled.replace(unitAt, 2, dimNames[unit]);
  // The factors are twips per unit, so dividing turns the bounds into the typed unit: 11520 twips
  // are shown as 8.000 when the unit is inches.
  std::snprintf(bounds, sizeof bounds, filled.c_str(), min / factors[unit], max / factors[unit]);
  std::string message = bounds;
  // The numbers take the locale's decimal point; the sentence keeps its full stop.
  for (std::size_t i = 1; i + 1 < message.size(); ++i)
    if (message[i] == '.' && std::isdigit(static_cast<unsigned char>(message[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(message[i + 1])))
      message[i] = DecimalPoint();
  Tell(Utf(message));
  return false;
}

// Tests for a whole number between min and max, both inclusive, and shows the alert itself when
// the text fails.
bool isValueInRange_max(const pf::String& text, int min, int max) {
  const std::string s = U8(text);
  char* end = nullptr;
  const long value = std::strtol(s.c_str(), &end, 10);
  // The number must reach the end of the text, so "12pt", "12.5" and "12 " are refused, as is an
  // empty field. Leading blanks and a sign pass, since strtol skips them. A number too large for
  // long is clamped by strtol and then fails the range test.
  const bool whole = !s.empty() && end && *end == '\0';
  if (whole && value >= min && value <= max) return true;
  char message[160];
  std::snprintf(message, sizeof message, "Please enter an integer between %d and %d.", min, max);
  Tell(Utf(message));
  return false;
}

// ---- the data object

CFormatBibliographyDlg::CFormatBibliographyDlg() {
  // Without an active document the name stays as it was constructed, and the other settings come
  // in later through the << operators.
  if (pf::word::DocumentPtr active = WT::IDocument::GetActiveWordDocument())
    m_format.m_documentName = WT::FromWord(active->name());
}

pf::Ref<ModalDialogController> CFormatBibliographyDlg::CreateController() {
  return FormatBibliographyDialogController::initFromNib(this);
}

// Copies a document's layout into the two pages that show it: style and hyperlinks go to the
// format page, the rest to the layout page. The matching >> copies the same fields back, so a
// field added to one has to be added to the other or it is lost on the way.
CFormatBibliographyDlg& CFormatBibliographyDlg::operator<<(const WT::LayoutSpec& layout) {
  m_format.m_outputStyle = layout.Style;
  m_format.m_hyperlinksEnabled = layout.HyperlinksEnabled;
  m_format.m_hyperlinksVisible = layout.HyperlinksVisible;
  m_layout.m_fontName = layout.FontName;
  m_layout.m_fontSize = layout.FontSize;
  m_layout.m_title = layout.ReflistTitle;
  m_layout.m_startingNumber = layout.StartingRefnum;
  m_layout.m_firstLineIndent = layout.FirstLineIndent;
  m_layout.m_hangingIndent = layout.HangingIndent;
  m_layout.m_lineSpacing = layout.LineSpacing;
  m_layout.m_spaceAfter = layout.SpaceAfter;
  return *this;
}

// Delimiters come only from this spec, not from the document's layout. OnChangeDocument therefore
// leaves them alone.
CFormatBibliographyDlg& CFormatBibliographyDlg::operator<<(const WT::UnformattedSpec& syntax) {
  m_format.m_openDelimiter = syntax.m_openDelimiter;
  m_format.m_closeDelimiter = syntax.m_closeDelimiter;
  return *this;
}

CFormatBibliographyDlg& CFormatBibliographyDlg::operator<<(const WT::InstantFormatSpec& instant) {
  m_instant.m_enabled = instant.Enabled;
  m_instant.m_scanUnformatted = instant.ScanUnformatted;
  m_instant.m_scanChanges = instant.ScanChanges;
  return *this;
}

// Writes back every field that << took from a LayoutSpec. Anything else in the spec keeps the
// value the caller had in it.
const CFormatBibliographyDlg& CFormatBibliographyDlg::operator>>(WT::LayoutSpec& layout) const {
  layout.Style = m_format.m_outputStyle;
  layout.HyperlinksEnabled = m_format.m_hyperlinksEnabled;
  layout.HyperlinksVisible = m_format.m_hyperlinksVisible;
  layout.FontName = m_layout.m_fontName;
  layout.FontSize = m_layout.m_fontSize;
  layout.ReflistTitle = m_layout.m_title;
  layout.StartingRefnum = m_layout.m_startingNumber;
  layout.FirstLineIndent = m_layout.m_firstLineIndent;
  layout.HangingIndent = m_layout.m_hangingIndent;
  layout.LineSpacing = m_layout.m_lineSpacing;
  layout.SpaceAfter = m_layout.m_spaceAfter;
  return *this;
}

const CFormatBibliographyDlg& CFormatBibliographyDlg::operator>>(
    WT::UnformattedSpec& syntax) const {
  syntax.m_openDelimiter = m_format.m_openDelimiter;
  syntax.m_closeDelimiter = m_format.m_closeDelimiter;
  return *this;
}

const CFormatBibliographyDlg& CFormatBibliographyDlg::operator>>(
    WT::InstantFormatSpec& instant) const {
  instant.Enabled = m_instant.m_enabled;
  instant.ScanUnformatted = m_instant.m_scanUnformatted;
  instant.ScanChanges = m_instant.m_scanChanges;
  return *this;
}

// Points the data at another open document and takes over its layout and instant formatting
// settings. The controls are not touched here; the controller calls LoadDialogData afterwards.
void CFormatBibliographyDlg::OnChangeDocument(const std::wstring& name) {
  Ovalith::CBasePtr<WT::IDocument> document =
      WT::IDocument::GetDocument(CString(std::wstring_view(name)));
  // The name is stored even if no document is found for it. The settings then stay those of the
  // previous document.
  m_format.m_documentName = CString(std::wstring_view(name));
  if (!document) return;
  *this << document->GetLayoutSpec();
  const WT::InstantFormatSpec& instant = document->GetInstantFormatSpec();
  m_instant.m_enabled = instant.Enabled;
  m_instant.m_scanUnformatted = instant.ScanUnformatted;
  m_instant.m_scanChanges = instant.ScanChanges;
}

// ---- the controller

FormatBibliographyDialogController::FormatBibliographyDialogController(CFormatBibliographyDlg* data)
    : ModalDialogController("FormatBibliographyDialog"), m_pData(data) {}

pf::Ref<FormatBibliographyDialogController> FormatBibliographyDialogController::initFromNib(
    CFormatBibliographyDlg* data) {
  return pf::make<FormatBibliographyDialogController>(data);
}

// Builds the font that the data object describes, which is the reference for the title: runs in
// this font follow the layout's font, and runs in others keep their own. An unset family, or one
// that cannot be made into a font, gives the user font, and a size of zero or less gives 12.
pf::Ref<pf::Font> FormatBibliographyDialogController::titleFont() const {
  const std::string family = pf::wideToUtf8Replacing(m_pData->m_layout.m_fontName.View());
  const double size = m_pData->m_layout.m_fontSize > 0 ? m_pData->m_layout.m_fontSize : 12;
  pf::Ref<pf::Font> font = family.empty() ? nullptr : pf::Font::fontWithName(family, size);
  return font ? font : pf::Font::userFontOfSize(size);
}

// Fills all controls from m_pData. It runs when the dialog opens and again after each change of
// document, so every step has to bear repeating: lists are emptied before they are filled, and
// one-time changes are guarded.
void FormatBibliographyDialogController::LoadDialogData() {
  pf::Window* w = window();
  if (!w) return;
  // Only a title that still holds its "%s" is formatted, which keeps a later load from formatting
  // a finished title.
  if (!w->title().units().empty() && w->title().units().find(u"%s") != std::u16string::npos)
    WT::FormatWindowTitle(*w);
  TabbedView* tabs = m_formatBibliographyTabView.get();
  if (tabs) tabs->selectTabAtIndex(0);
  _initDocuments();
  _initOutputStyles();
  if (pf::TextField* f = m_formatLeftDelimiterTextField.get())
    f->setStringValue(ToNSString(m_pData->m_format.m_openDelimiter));
  if (pf::TextField* f = m_formatRightDelimiterTextField.get())
    f->setStringValue(ToNSString(m_pData->m_format.m_closeDelimiter));
  // Server 1 has no use for the hyperlink checkboxes here and keeps the instant formatting tab.
  // With other servers it is the other way round. SaveDialogData tests the same id before it reads
  // the checkboxes.
  if (WT::GetActiveServerID() == 1) {
    if (pf::Button* b = m_formatHyperlinksEnabledCheckbox.get()) b->setHidden(true);
    if (pf::Button* b = m_formatHyperlinksVisibleCheckbox.get()) b->setHidden(true);
  } else {
    // Tab indexes move down after a removal, so without the flag a second load could remove
    // whatever tab then stood at index 2.
    if (tabs && !m_instantTabRemoved && tabs->tabView().numberOfTabViewItems() > 2) {
      tabs->removeTabAtIndex(2);
      m_instantTabRemoved = true;
    }
    if (pf::Button* b = m_formatHyperlinksEnabledCheckbox.get())
      b->setState(m_pData->m_format.m_hyperlinksEnabled ? pf::OnState : pf::OffState);
    if (pf::Button* b = m_formatHyperlinksVisibleCheckbox.get())
      b->setState(m_pData->m_format.m_hyperlinksVisible ? pf::OnState : pf::OffState);
    _updateFormatHyperlinksControls();
  }
  // An unset family is passed as nullopt and not as an empty name, so the popup is told that there
  // is no font to select.
  const std::string family = pf::wideToUtf8Replacing(m_pData->m_layout.m_fontName.View());
  if (pf::PopUpButton* font = m_layoutFontPopupButton.get())
    InitFontPopUpButton(*font, family.empty() ? std::nullopt : std::optional<std::string>(family));
  if (ComboBox* size = m_layoutFontSizeComboBox.get())
    InitFontSizesComboBox(*size, static_cast<float>(m_pData->m_layout.m_fontSize));
  // The title is styled text, so it is drawn relative to titleFont(). Saving and changing the font
  // convert it back against the same font.
  if (pf::TextField* title = m_layoutBibliographyTitleTextField.get()) {
    const pf::Ref<pf::Font> font = titleFont();
    title->setAttributedStringValue(
        *attributedStringFromStyledString(m_pData->m_layout.m_title, font));
  }
  if (pf::TextField* f = m_layoutBibliographyNumberTextField.get())
    f->setStringValue(Utf(std::to_string(m_pData->m_layout.m_startingNumber)));
  if (pf::TextField* f = m_layoutFirstLineIndentTextField.get())
    f->setStringValue(localizedMeasurement(m_pData->m_layout.m_firstLineIndent));
  if (pf::TextField* f = m_layoutHangingIndentTextField.get())
    f->setStringValue(localizedMeasurement(m_pData->m_layout.m_hangingIndent));
  // The item's index is the stored value: 0 is single, 1 is one and a half, 2 is double.
  // SaveDialogData stores the index of the selected item, so reordering the items would change the
  // meaning of saved layouts.
  if (pf::PopUpButton* p = m_layoutLineSpacingPopupButton.get()) {
    p->removeAllItems();
    for (const char* item : {"Single", "1.5 Lines", "Double"})
      p->addItemWithTitle(NSLoadString(item));
    p->selectItemAtIndex(m_pData->m_layout.m_lineSpacing);
  }
  // The leading "None" shifts the indexes by one against line spacing: single is 1 here and double
  // is 3.
  if (pf::PopUpButton* p = m_layoutSpaceAfterPopupButton.get()) {
    p->removeAllItems();
    for (const char* item : {"None", "Single", "1.5 Lines", "Double"})
      p->addItemWithTitle(NSLoadString(item));
    p->selectItemAtIndex(m_pData->m_layout.m_spaceAfter);
  }
  _updateInstantFormattingControls();
}

void FormatBibliographyDialogController::_initDocuments() {
  pf::PopUpButton* popup = m_formatFormatDocumentPopupButton.get();
  if (!popup) return;
  popup->removeAllItems();
  pf::word::Application& word = WT::WordApp();
  // Word counts its documents from 1, so the loop includes documentCount() itself. The popup holds
  // names only, and SaveDialogData finds the document again by its name.
  for (int i = 1; i <= word.documentCount(); ++i)
    popup->addItemWithTitle(pf::String(word.document(i)->name()));
  (void)popup->selectItemWithTitle(ToNSString(m_pData->m_format.m_documentName));
}

// Lists the server's styles and selects the current one. Without a server the list is empty, and
// the helper below still adds the current style so that it can be shown.
void FormatBibliographyDialogController::_initOutputStyles() {
  pf::PopUpButton* popup = m_formatOutputStylePopupButton.get();
  if (!popup) return;
  std::vector<CString> names;
  if (std::unique_ptr<WT::IServer> source = WT::IServer::CreateInstance())
    source->GetStyleList(names);
  popup->removeAllItems();
  for (const CString& name : names)
    if (!name.IsEmpty()) popup->addItemWithTitle(ToNSString(name));
  _addToSortedPopupButton_name(*popup, ToNSString(m_pData->m_format.m_outputStyle));
}

// Rebuilds the popup as a sorted list that contains the name, and selects it. With "APA" and
// "Vancouver" in the popup, "Nature" is inserted between them, while "apa" adds nothing and
// selects the existing "APA". An empty name is not added, and the list is only sorted.
void FormatBibliographyDialogController::_addToSortedPopupButton_name(pf::PopUpButton& popup,
                                                                      const pf::String& name) {
  std::vector<pf::String> titles;
  for (long i = 0; i < popup.numberOfItems(); ++i)
    titles.push_back(popup.itemTitleAtIndex(i));
  if (!name.empty() && std::none_of(titles.begin(), titles.end(),
                                    [&](const pf::String& t) { return SameStyleName(t, name); }))
    titles.push_back(name);
  std::stable_sort(titles.begin(), titles.end(), [](const pf::String& a, const pf::String& b) {
    return CompareStyleNames(a, b) < 0;
  });
  popup.removeAllItems();
  for (const pf::String& t : titles)
    popup.addItemWithTitle(t);
  // Positions changed with the sort, so the entry is looked up again by the same comparison that
  // decided whether to add it.
  for (long i = 0; i < popup.numberOfItems(); ++i)
    if (SameStyleName(popup.itemTitleAtIndex(i), name)) popup.selectItemAtIndex(i);
}

// Reloads the data object for the chosen document and then all controls from it. Edits that were
// only in the controls are replaced, because nothing saves them first.
void FormatBibliographyDialogController::onFormatChangeFormatDocument(pf::Object*) {
  pf::PopUpButton* popup = m_formatFormatDocumentPopupButton.get();
  if (!popup) return;
  m_pData->OnChangeDocument(pf::utf16ToWideReplacing(popup->titleOfSelectedItem().units()));
  LoadDialogData();
}

void FormatBibliographyDialogController::onFormatClickBrowseButton(pf::Object*) {
  pf::Ref<StyleBrowserDialogController> browser = StyleBrowserDialogController::initFromNib();
  // Cancelling the browser leaves the popup as it was. On OK the style goes into the popup only,
  // and m_pData receives it when this dialog is saved.
  if (browser->DoModal() != kDialogOK) return;
  if (pf::PopUpButton* popup = m_formatOutputStylePopupButton.get())
    _addToSortedPopupButton_name(*popup, browser->selectedStyle());
}

void FormatBibliographyDialogController::onFormatClickCiteLink(pf::Object*) {
  _updateFormatHyperlinksControls();
}

// The second checkbox can be used only while the first is on. Its state is left alone when it is
// disabled, so it comes back as it was, and it is still saved.
void FormatBibliographyDialogController::_updateFormatHyperlinksControls() {
  pf::Button* enabled = m_formatHyperlinksEnabledCheckbox.get();
  if (pf::Button* visible = m_formatHyperlinksVisibleCheckbox.get())
    visible->setEnabled(enabled && enabled->state() == pf::OnState);
}

// Redraws the title in the font now chosen. The title is first turned into styled text against the
// old font, which titleFont() reads from m_pData, so that step has to come before m_pData is
// changed.
void FormatBibliographyDialogController::onLayoutChangeFontName(pf::Object*) {
  pf::TextField* title = m_layoutBibliographyTitleTextField.get();
  pf::PopUpButton* family = m_layoutFontPopupButton.get();
  ComboBox* size = m_layoutFontSizeComboBox.get();
  if (!title || !family || !size) return;
  // Runs in the field's font take the new one; runs in other fonts keep theirs.
  const pf::Ref<pf::Font> old = titleFont();
  const CStyledString styled =
      styledStringFromAttributedString(*title->attributedStringValue(), old);
  const int points = size->intValue() > 0 ? size->intValue() : 12;
  pf::Ref<pf::Font> font = pf::Font::fontWithName(U8(family->titleOfSelectedItem()), points);
  // A family that gives no font leaves both the title and the data as they were.
  if (!font) return;
  // Stored at once and not only on OK: m_fontName and m_fontSize must describe the font the title
  // is drawn in, or the next titleFont() would not recognize the title's ordinary runs.
  m_pData->m_layout.m_fontName = ToMFCString(family->titleOfSelectedItem());
  m_pData->m_layout.m_fontSize = points;
  title->setAttributedStringValue(*attributedStringFromStyledString(styled, font));
}

// The method for the name reads both controls, so it serves a change of size as well.
void FormatBibliographyDialogController::onLayoutChangeFontSize(pf::Object* sender) {
  onLayoutChangeFontName(sender);
}

// Edits the attributes of the title's current selection in a second modal dialog, and applies them
// to the editor only when that dialog ends with OK.
void FormatBibliographyDialogController::onLayoutClickTextFormatButton(pf::Object*) {
  pf::TextField* title = m_layoutBibliographyTitleTextField.get();
  pf::Window* w = window();
  if (!title || !w) return;
  // A text field has an editor only while it is being edited, so the field is given the focus
  // first. If there is still no editor, there is nothing to format and the method returns.
  if (!title->currentEditor()) (void)w->makeFirstResponder(title);
  pf::TextView* editor = title->currentEditor();
  if (!editor) return;
  pf::Ref<TextFormatDialogController> format = TextFormatDialogController::initFromNib();
  format->setTextAttributes(CocoaDialogs::textAttributes(*editor));
  if (format->DoModal() != kDialogOK) return;
  CocoaDialogs::setTextAttributes(*editor, format->textAttributes());
}

void FormatBibliographyDialogController::onInstantClickChangeStatusButton(pf::Object*) {
  // The state lives in the data object and no control holds it, so SaveDialogData has nothing to
  // read for it. The update afterwards brings the status text and the button's title into line.
  m_pData->m_instant.m_enabled = m_pData->m_instant.m_enabled ? 0 : 1;
  _updateInstantFormattingControls();
}

void FormatBibliographyDialogController::_updateInstantFormattingControls() {
  const bool on = m_pData->m_instant.m_enabled != 0;
  if (pf::TextField* status = m_instantStatusTextField.get())
    status->setStringValue(
        on ? NSLoadString("InstantFormattingOnStatusText", "Instant formatting is currently on.")
           : NSLoadString("InstantFormattingOffStatusText",
                          "Instant formatting is currently off."));
  if (pf::Button* button = m_instantChangeStatusButton.get())
    button->setTitle(on ? NSLoadString("InstantFormattingTurnOff", "Turn Off")
                        : NSLoadString("InstantFormattingTurnOn", "Turn On"));
}

// Shows the tab that holds the faulty control and gives that control the focus. The tab comes
// first, so that the control is on view when it is focused. A negative tab or a null focus skips
// its step. The result is always false, which lets SaveDialogData return it directly.
bool FormatBibliographyDialogController::Refuse(int tab, pf::Object* focus) {
  if (TabbedView* tabs = m_formatBibliographyTabView.get(); tabs && tab >= 0)
    tabs->selectTabAtIndex(static_cast<std::size_t>(tab));
  if (pf::Window* w = window()) {
    if (auto* responder = dynamic_cast<pf::Responder*>(focus))
      (void)w->makeFirstResponder(responder);
  }
  return false;
}

// Checks everything before it stores anything: the document, the style, the delimiters, then the
// numbers and lengths. A refusal at any point therefore leaves m_pData as it was before the call.
bool FormatBibliographyDialogController::SaveDialogData() {
  pf::PopUpButton* documents = m_formatFormatDocumentPopupButton.get();
  const pf::String document = documents ? documents->titleOfSelectedItem() : pf::String();
  pf::word::Application& word = WT::WordApp();
  // The popup was filled earlier, and the document may have been closed or renamed since, so Word
  // is asked again.
  bool open = false;
  for (int i = 1; i <= word.documentCount(); ++i)
    if (word.document(i)->name() == document.units()) open = true;
  if (!open) {
    const CString format = WT::LoadCommandString(kMsgNoLongerOpen);
    wchar_t text[512];
    std::swprintf(text, 512, std::wstring(format.View()).c_str(),
                  pf::utf16ToWideReplacing(document.units()).c_str());
    (void)AfxMessageBox(text, 0);
    return false;
  }
  std::unique_ptr<WT::IServer> source = WT::IServer::CreateInstance();
  pf::PopUpButton* styles = m_formatOutputStylePopupButton.get();
  const pf::String style = styles ? styles->titleOfSelectedItem() : pf::String();
  // Having no server is reported in the same way as an unknown style. It also ensures that source
  // is not null when the delimiters are validated below.
  if (!source || !source->ValidateStyle(ToMFCString(style))) {
    const CString format = WT::LoadCommandString(kMsgStyleNotValid);
    wchar_t text[512];
    std::swprintf(text, 512, std::wstring(format.View()).c_str(),
                  pf::utf16ToWideReplacing(style.units()).c_str());
    (void)AfxMessageBox(text, 0);
    return false;
  }
  pf::TextField* left = m_formatLeftDelimiterTextField.get();
  pf::TextField* right = m_formatRightDelimiterTextField.get();
  const CString open_ = left ? ToMFCString(left->stringValue()) : CString();
  const CString close_ = right ? ToMFCString(right->stringValue()) : CString();
  if (!source->ValidateDelimiterPrefs(open_, close_)) {
    (void)WT::ShowMessage(kMsgBadDelimiters);
    return Refuse(0, left);
  }
  ComboBox* size = m_layoutFontSizeComboBox.get();
  // Index 1 is the layout tab, where all the controls checked from here on are found. A combo box
  // passes its inner text field as the one to focus.
  if (size && !isValueInRange_max(size->stringValue(), 2, 72)) return Refuse(1, &size->field());
  pf::TextField* number = m_layoutBibliographyNumberTextField.get();
  if (number && !isValueInRange_max(number->stringValue(), 0, 9999)) return Refuse(1, number);
  // The limit of 11520 twips is 8 inches, so "8 in" passes and "8.1 in", which is 11664 twips, is
  // refused. The first line indent may not be negative, but the hanging indent below may go as far
  // to the other side.
  pf::TextField* first = m_layoutFirstLineIndentTextField.get();
  if (first && !_isDimensionInRange_min_max(first->stringValue(), 0, 11520))
    return Refuse(1, first);
  pf::TextField* hanging = m_layoutHangingIndentTextField.get();
  if (hanging && !_isDimensionInRange_min_max(hanging->stringValue(), -11520, 11520))
    return Refuse(1, hanging);

  // All checks have passed and nothing below refuses, so the data object is written as a whole.
  CFormatBibliographyPage& f = m_pData->m_format;
  f.m_documentName = ToMFCString(document);
  f.m_outputStyle = ToMFCString(style);
  f.m_openDelimiter = open_;
  f.m_closeDelimiter = close_;
  // Under server 1 the checkboxes are hidden and were never set from the data, so reading them
  // would overwrite the stored settings with states the user did not choose.
  if (WT::GetActiveServerID() != 1) {
    if (pf::Button* b = m_formatHyperlinksEnabledCheckbox.get())
      f.m_hyperlinksEnabled = b->state() == pf::OnState;
    if (pf::Button* b = m_formatHyperlinksVisibleCheckbox.get())
      f.m_hyperlinksVisible = b->state() == pf::OnState;
  }
  // The base font is taken before the family and size are overwritten, because the title in the
  // field has to be read against the font it was drawn in.
  CBibliographyLayoutPage& l = m_pData->m_layout;
  const pf::Ref<pf::Font> base = titleFont();
  if (pf::PopUpButton* font = m_layoutFontPopupButton.get())
    l.m_fontName = ToMFCString(font->titleOfSelectedItem());
  if (size) l.m_fontSize = size->intValue();
  if (pf::TextField* title = m_layoutBibliographyTitleTextField.get())
    l.m_title = styledStringFromAttributedString(*title->attributedStringValue(), base);
  // The text was checked above as a whole number from 0 to 9999, so it can be parsed without
  // looking for leftovers. The same holds for the two indents, where a 0 now means a real zero.
  if (number)
    l.m_startingNumber =
        static_cast<int>(std::strtol(U8(number->stringValue()).c_str(), nullptr, 10));
  if (first) l.m_firstLineIndent = _getDimensionFromString(first->stringValue());
  if (hanging) l.m_hangingIndent = _getDimensionFromString(hanging->stringValue());
  if (pf::PopUpButton* p = m_layoutLineSpacingPopupButton.get())
    l.m_lineSpacing = static_cast<int>(p->indexOfSelectedItem());
  if (pf::PopUpButton* p = m_layoutSpaceAfterPopupButton.get())
    l.m_spaceAfter = static_cast<int>(p->indexOfSelectedItem());
  return true;
}

int FormatBibliographyDialogController::GetHelpID() {
  TabbedView* tabs = m_formatBibliographyTabView.get();
  pf::TabViewItem* item = tabs ? tabs->tabView().selectedTabViewItem() : nullptr;
  // The tab's identifier is used and not its index, because LoadDialogData may have removed a tab.
  // With no selected tab, or an identifier other than 2 or 3, the topic is 5000.
  const int identifier = item ? std::atoi(item->identifier().c_str()) : 0;
  return identifier == 2 ? 5002 : identifier == 3 ? 5001 : 5000;
}

// Adds this class's actions to the table of ModalDialogController, keyed by selector name. The
// table is built on the first call and shared by all instances, so a new action needs an entry
// here to be found by its name.
const pf::MethodTable& FormatBibliographyDialogController::methods() const {
  static const auto table =
      pf::MethodTable::of<FormatBibliographyDialogController>(ModalDialogController::classMethods())
          .action("onFormatChangeFormatDocument:",
                  &FormatBibliographyDialogController::onFormatChangeFormatDocument)
          .action("onFormatClickBrowseButton:",
                  &FormatBibliographyDialogController::onFormatClickBrowseButton)
          .action("onFormatClickCiteLink:",
                  &FormatBibliographyDialogController::onFormatClickCiteLink)
          .action("onLayoutChangeFontName:",
                  &FormatBibliographyDialogController::onLayoutChangeFontName)
          .action("onLayoutChangeFontSize:",
                  &FormatBibliographyDialogController::onLayoutChangeFontSize)
          .action("onLayoutClickTextFormatButton:",
                  &FormatBibliographyDialogController::onLayoutClickTextFormatButton)
          .action("onInstantClickChangeStatusButton:",
                  &FormatBibliographyDialogController::onInstantClickChangeStatusButton);
  return table;
}

// ---- the style browser

OZStyleInfo OZStyleInfo::styleInfoWithName_category(const wchar_t* name, const wchar_t* category) {
  return {ToNSString(name), ToNSString(category)};
}

std::string OZStyleInfo::description() const {
  return "name: " + U8(name) + ", category: " + U8(category);
}

StyleBrowserDialogController::StyleBrowserDialogController()
    : ModalDialogController("StyleBrowserDialog") {}

pf::Ref<StyleBrowserDialogController> StyleBrowserDialogController::initFromNib() {
  auto browser = pf::make<StyleBrowserDialogController>();
  browser->styles.clear();
  return browser;
}

// Sets up columns, sorting and callbacks. It has to run before arrange(), which sorts by the
// descriptors set here.
void StyleBrowserDialogController::initTableView() {
  pf::TableView* table = _stylesTableView.get();
  if (!table) return;
  // Server 1 shows one column and the others two, so each layout is kept under its own name and
  // neither overwrites the other. SaveDialogData must use the same two names.
  const bool online = WT::GetActiveServerID() == 1;
  const std::string autosave =
      online ? "OZWStyleBrowserTableColumns" : "OZStyleBrowserTableColumns";
  const auto& columns = table->tableColumns();
  const char* keys[] = {"name", "category"};
  // The sort keys are attached while both columns are still in place, since below the category
  // column may be removed.
  for (std::size_t i = 0; i < columns.size() && i < 2; ++i)
    m_sort.setPrototype(*columns[i], SortDescriptor{keys[i], true});
  std::optional<std::vector<SortDescriptor>> kept = RestoreTableColumns(autosave, *table);
  // With nothing saved, the list is sorted by name and then by category, both ascending.
  if (!kept || kept->empty())
    kept = std::vector<SortDescriptor>{{"name", true}, {"category", true}};
  if (online && columns.size() > 1) {
    // The reference keeps the column alive while the table gives it up. The remaining column then
    // takes the width of the surrounding view, or 400 without one.
    pf::Ref<pf::TableColumn> category = columns[1];
    table->removeTableColumn(*category);
    if (!table->tableColumns().empty())
      table->tableColumns()[0]->setWidth(table->superview() ? table->superview()->frame().width()
                                                            : 400);
  }
  m_sort.setDescriptors(*kept, *table);
  table->setDataSource(this);
  table->setDelegate(this);
  table->setTarget(this);
  table->setDoubleAction(pf::Selector("doubleClickedTableView:"));
  pf::Weak<StyleBrowserDialogController> self(this);
  // The observer is held in a member, so a strong reference inside the closure would make the
  // controller keep itself alive. The weak one is tested on each call, and a notification after
  // the controller is gone does nothing.
  m_selectionObserver = pf::NotificationCenter::defaultCenter().observe(
      pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::TableView>(table)),
      [self](const pf::Notification& n) {
        if (StyleBrowserDialogController* me = self.get()) me->tableViewSelectionDidChange(n);
      });
}

// Sorts a copy and leaves styles in the server's order. Table rows are indexes into
// arrangedObjects, so the table is reloaded each time and any row number taken before this call is
// out of date.
void StyleBrowserDialogController::arrange() {
  arrangedObjects = styles;
  const auto& d = m_sort.descriptors();
  std::stable_sort(arrangedObjects.begin(), arrangedObjects.end(),
                   [&](const OZStyleInfo& a, const OZStyleInfo& b) {
                     // The first descriptor that tells two entries apart decides. With category
                     // before name, "Nature" in "Science" comes after "Vancouver" in "Medicine",
                     // and names count only within one category. Entries equal in all keys return
                     // false both ways, as the sort requires, and stay in the server's order.
                     for (const SortDescriptor& s : d) {
                       const pf::String& x = s.key == "category" ? a.category : a.name;
                       const pf::String& y = s.key == "category" ? b.category : b.name;
                       const int order = CompareStyleNames(x, y);
                       if (order != 0) return s.ascending ? order < 0 : order > 0;
                     }
                     return false;
                   });
  if (pf::TableView* table = _stylesTableView.get()) table->reloadData();
}

void StyleBrowserDialogController::LoadDialogData() {
  initTableView();
  if (pf::Window* w = window()) {
    std::u16string title = NSLoadString("%@ Styles").units();
    if (const std::size_t at = title.find(u"%@"); at != std::u16string::npos)
      title.replace(at, 2, pf::wideToUtf16Replacing(WT::GetActiveServerName()));
    w->setTitle(pf::String(title));
  }
  CString source;
  std::vector<CString> names, categories;
  if (std::unique_ptr<WT::IServer> server = WT::IServer::CreateInstance())
    server->GetFullStyleList(source, names, categories);
  styles.clear();
  // The category list may be shorter than the list of names, and the missing ones become empty.
  // The temporary wide strings live until the end of the whole statement, so the pointers stay
  // valid during the call.
  for (std::size_t i = 0; i < names.size(); ++i)
    styles.push_back(OZStyleInfo::styleInfoWithName_category(
        std::wstring(names[i].View()).c_str(),
        i < categories.size() ? std::wstring(categories[i].View()).c_str() : L""));
  arrange();
  if (pf::Button* choose = _chooseButton.get())
    choose->setEnabled(_stylesTableView && _stylesTableView->numberOfSelectedRows() > 0);
  if (pf::TextField* status = _statusLabel.get()) {
    // The placeholders are replaced by searching, since "%@" is no printf format. The count goes
    // in first, so a "%d" in the source's name cannot be taken for the placeholder.
    std::u16string text = NSLoadString("Showing %d Styles from %@").units();
    if (const std::size_t at = text.find(u"%d"); at != std::u16string::npos)
      text.replace(at, 2, pf::utf8ToUtf16Replacing(std::to_string(styles.size())));
    if (const std::size_t at = text.find(u"%@"); at != std::u16string::npos)
      text.replace(at, 2, pf::wideToUtf16Replacing(source.View()));
    status->setStringValue(pf::String(text));
  }
}

// Returns the name in the first selected row, or an empty string without a selection. The row is
// looked up in arrangedObjects, so it must be read before the list is sorted again.
pf::String StyleBrowserDialogController::selectedStyle() const {
  pf::TableView* table = _stylesTableView.get();
  if (!table || table->selectedRowIndexes().empty()) return {};
  const long row = *table->selectedRowIndexes().begin();
  return row < static_cast<long>(arrangedObjects.size())
             ? arrangedObjects[static_cast<std::size_t>(row)].name
             : pf::String();
}

// Nothing here can refuse the OK. The chosen style is added to the server's favorites, and the
// columns are stored with their sort order for initTableView to restore.
bool StyleBrowserDialogController::SaveDialogData() {
  const pf::String chosen = selectedStyle();
  if (std::unique_ptr<WT::IServer> server = WT::IServer::CreateInstance())
    server->AddStyleToFavorites(ToMFCString(chosen));
  if (pf::TableView* table = _stylesTableView.get())
    SaveTableColumns(
        WT::GetActiveServerID() == 1 ? "OZWStyleBrowserTableColumns" : "OZStyleBrowserTableColumns",
        *table, &m_sort);
  return true;
}

void StyleBrowserDialogController::doubleClickedTableView(pf::Object*) {
  pf::TableView* table = _stylesTableView.get();
  // A double click outside the rows, such as on a header, has a negative clicked row and must not
  // close the dialog.
  if (table && table->clickedRow() >= 0) OnOK(nullptr);
}

void StyleBrowserDialogController::tableViewSelectionDidChange(const pf::Notification&) {
  if (pf::Button* choose = _chooseButton.get())
    choose->setEnabled(_stylesTableView && _stylesTableView->numberOfSelectedRows() > 0);
}

// Gives text for type selection only in the column that leads the current sort, so typed letters
// are matched against the order the user sees. Other columns and rows out of range give an empty
// string.
pf::String StyleBrowserDialogController::tableView_typeSelectStringForTableColumn_row(
    pf::TableView&, pf::TableColumn& column, long row) {
  const std::optional<SortDescriptor> prototype = m_sort.prototypeOf(column);
  if (!prototype || m_sort.descriptors().empty() ||
      prototype->key != m_sort.descriptors().front().key || row < 0 ||
      row >= static_cast<long>(arrangedObjects.size()))
    return {};
  const OZStyleInfo& info = arrangedObjects[static_cast<std::size_t>(row)];
  return prototype->key == "category" ? info.category : info.name;
}

void StyleBrowserDialogController::sortDescriptorsDidChange() {
  // The name is remembered because the row number means a different entry once the list is sorted
  // again. The entry is then found by its exact name, selected in place of the old selection and
  // scrolled into view. If several entries share the name, the last one ends up selected.
  const pf::String selected = selectedStyle();
  arrange();
  pf::TableView* table = _stylesTableView.get();
  if (!table || selected.empty()) return;
  for (std::size_t i = 0; i < arrangedObjects.size(); ++i)
    if (arrangedObjects[i].name == selected) {
      table->selectRowIndexes_byExtendingSelection({static_cast<long>(i)}, false);
      table->scrollRowToVisible(static_cast<long>(i));
    }
}

void StyleBrowserDialogController::tableView_didClickTableColumn(pf::TableView& table,
                                                                 pf::TableColumn& column) {
  // The rows are arranged again only if m_sort reports that the click changed the sorting.
  if (m_sort.columnClicked(table, column)) sortDescriptorsDidChange();
}

long StyleBrowserDialogController::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(arrangedObjects.size());
}

pf::Value StyleBrowserDialogController::tableView_objectValueForTableColumn_row(
    pf::TableView&, pf::TableColumn& column, long row) {
  if (row < 0 || row >= static_cast<long>(arrangedObjects.size())) return {};
  const OZStyleInfo& info = arrangedObjects[static_cast<std::size_t>(row)];
  // Goes by the column's identifier and not its position, so the cells stay right when columns are
  // moved or the category column is removed.
  return pf::Value(U8(column.identifier() == "1" ? info.category : info.name));
}

const pf::MethodTable& StyleBrowserDialogController::methods() const {
  static const auto table =
      pf::MethodTable::of<StyleBrowserDialogController>(ModalDialogController::classMethods())
          .action("doubleClickedTableView:", &StyleBrowserDialogController::doubleClickedTableView)
          .method("tableView:didClickTableColumn:",
                  &StyleBrowserDialogController::tableView_didClickTableColumn)
          .method("tableView:typeSelectStringForTableColumn:row:",
                  &StyleBrowserDialogController::tableView_typeSelectStringForTableColumn_row);
  return table;
}

// ---- the text format dialog

TextFormatDialogController::TextFormatDialogController()
    : ModalDialogController("TextFormatDialog") {}

pf::Ref<TextFormatDialogController> TextFormatDialogController::initFromNib() {
  return pf::make<TextFormatDialogController>();
}

// The three style values are button states and not booleans: -1 stands for a selection in which
// the attribute is mixed. A font family may also be unset.
TextAttributes TextFormatDialogController::textAttributes() const {
  TextAttributes a;
  a.fontFamily = fontName;
  a.fontSize = fontSize;
  a.bold = boldState;
  a.italic = italicState;
  a.underline = underlineState;
  return a;
}

void TextFormatDialogController::setTextAttributes(const TextAttributes& attributes) {
  fontName = attributes.fontFamily;
  fontSize = attributes.fontSize;
  boldState = attributes.bold;
  italicState = attributes.italic;
  underlineState = attributes.underline;
}

void TextFormatDialogController::LoadDialogData() {
  if (pf::Window* w = window()) WT::FormatWindowTitle(*w);
  if (pf::PopUpButton* popup = m_fontPopupButton.get()) InitFontPopUpButton(*popup, fontName);
  if (ComboBox* size = m_fontSizeComboBox.get()) InitFontSizesComboBox(*size, fontSize);
  for (auto [box, state] :
       {std::pair{m_boldCheckBox.get(), boldState}, std::pair{m_italicCheckBox.get(), italicState},
        std::pair{m_underlineCheckBox.get(), underlineState}}) {
    if (!box) continue;
    // Only a box that starts out mixed is allowed the third state, and this has to be set before
    // the state itself. The others keep to on and off.
    if (state == -1) box->setAllowsMixedState(true);
    box->setState(state);
  }
}

bool TextFormatDialogController::SaveDialogData() {
  ComboBox* size = m_fontSizeComboBox.get();
  // The size is checked before any member is changed, so a refused OK leaves the attributes as
  // they were.
  if (size && !isValueInRange_max(size->stringValue(), 2, 72)) {
    if (pf::Window* w = window()) (void)w->makeFirstResponder(&size->field());
    return false;
  }
  if (pf::PopUpButton* popup = m_fontPopupButton.get()) {
    // If no family was given and the first item is still selected, the user has chosen none, and
    // fontName stays unset. In all other cases the selected title is taken.
    if (fontName || popup->indexOfSelectedItem() != 0) fontName = U8(popup->titleOfSelectedItem());
  }
  if (size) fontSize = static_cast<float>(size->intValue());
  if (pf::Button* b = m_boldCheckBox.get()) boldState = b->state();
  if (pf::Button* b = m_italicCheckBox.get()) italicState = b->state();
  if (pf::Button* b = m_underlineCheckBox.get()) underlineState = b->state();
  return true;
}

// ---- the instant formatting settings

pf::Ref<ModalDialogController> CInstantFormatPrefsDlg::CreateController() {
  return InstantFormatPrefsDialogController::initFromNib(this);
}

InstantFormatPrefsDialogController::InstantFormatPrefsDialogController(CInstantFormatPrefsDlg* data)
    : ModalDialogController("InstantFormatPrefsDialog"), m_pData(data) {}

pf::Ref<InstantFormatPrefsDialogController> InstantFormatPrefsDialogController::initFromNib(
    CInstantFormatPrefsDlg* data) {
  return pf::make<InstantFormatPrefsDialogController>(data);
}

void InstantFormatPrefsDialogController::LoadDialogData() {
  if (pf::Window* w = window()) {
    std::u16string title =
        NSLoadString("InstantFormatPrefsWindowTitle", "%@ Instant Formatting Settings").units();
    if (const std::size_t at = title.find(u"%@"); at != std::u16string::npos)
      title.replace(at, 2, pf::wideToUtf16Replacing(WT::GetActiveServerName()));
    w->setTitle(pf::String(title));
  }
  if (pf::Button* b = m_scanUnformattedCheckBox.get())
    b->setState(m_pData->m_scanUnformatted ? pf::OnState : pf::OffState);
  if (pf::Button* b = m_scanChangesCheckBox.get())
    b->setState(m_pData->m_scanChanges ? pf::OnState : pf::OffState);
  if (Stepper* stepper = m_instantFormattingStepperButton.get()) {
    // The limits are set before the value, so that the value is held against the right range. They
    // match the 1 to 3600 that SaveDialogData accepts.
    stepper->setMaxValue(3600);
    stepper->setMinValue(1);
    stepper->setIntValue(m_pData->m_scanInterval);
    stepper->setAutorepeat(true);
    // The field shows what the stepper holds and not the stored number, so the two agree from the
    // start.
    if (pf::TextField* f = m_scanIntervalTextField.get())
      f->setStringValue(Utf(std::to_string(stepper->intValue())));
  }
  // Called directly to bring the interval controls in line with the checkbox, so it has to come
  // after the checkbox has been set.
  onChangeScanUnformatted(nullptr);
}

// The interval can be edited only while scanning is on. Its value is kept when the controls are
// disabled, and a missing checkbox counts as off.
void InstantFormatPrefsDialogController::onChangeScanUnformatted(pf::Object*) {
  const bool on = m_scanUnformattedCheckBox && m_scanUnformattedCheckBox->state() == pf::OnState;
  if (pf::TextField* f = m_scanIntervalTextField.get()) f->setEnabled(on);
  if (Stepper* s = m_instantFormattingStepperButton.get()) s->setEnabled(on);
}

void InstantFormatPrefsDialogController::onStep(pf::Object*) {
  if (Stepper* s = m_instantFormattingStepperButton.get())
    if (pf::TextField* f = m_scanIntervalTextField.get())
      f->setStringValue(Utf(std::to_string(s->intValue())));
}

bool InstantFormatPrefsDialogController::SaveDialogData() {
  pf::TextField* interval = m_scanIntervalTextField.get();
  // The interval is checked even if scanning is off and the field is disabled, and before anything
  // is stored. It is read from the field and not from the stepper, so a typed number counts.
  if (interval && !isValueInRange_max(interval->stringValue(), 1, 3600)) {
    if (pf::Window* w = window()) (void)w->makeFirstResponder(interval);
    return false;
  }
  m_pData->m_scanUnformatted =
      m_scanUnformattedCheckBox && m_scanUnformattedCheckBox->state() == pf::OnState;
  m_pData->m_scanChanges = m_scanChangesCheckBox && m_scanChangesCheckBox->state() == pf::OnState;
  if (interval)
    m_pData->m_scanInterval =
        static_cast<int>(std::strtol(U8(interval->stringValue()).c_str(), nullptr, 10));
  return true;
}

const pf::MethodTable& InstantFormatPrefsDialogController::methods() const {
  static const auto table =
      pf::MethodTable::of<InstantFormatPrefsDialogController>(ModalDialogController::classMethods())
          .action("onChangeScanUnformatted:",
                  &InstantFormatPrefsDialogController::onChangeScanUnformatted)
          .action("onStep:", &InstantFormatPrefsDialogController::onStep);
  return table;
}

}  // namespace CocoaDialogs
