#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/UnformattedSpec.h"
#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/TableView.h"
#include "wordaddin/dialogs/ModalDialog.h"
#include "wordaddin/dialogs/StyledTextConversion.h"
#include "wordaddin/dialogs/TableSupport.h"

namespace pf {
class Button;
class NibRegistry;
class NotificationObservation;
class PopUpButton;
class TextField;
}  // namespace pf

// The Format Bibliography dialog with its style browser and text format dialog, and the
// instant formatting settings.
namespace CocoaDialogs {

class ComboBox;
class Stepper;
class TabbedView;

// ---- lengths: twips (1/1440 inch) shown in the locale's unit, read in any of five.

enum DimensionUnit : int { kInches = 0, kCentimeters = 1, kLines = 2, kPicas = 3, kPoints = 4 };
inline constexpr const char* dimNames[] = {"in", "cm", "li", "pi", "pt"};
inline constexpr double factors[] = {1440, 1440 / 2.54, 240, 240, 20};
inline constexpr const char* regexUnits[] = {R"([\s]*((in)|("))[\s]*$)", R"([\s]*cm[\s]*$)",
                                             R"([\s]*li[\s]*$)", R"([\s]*pi[\s]*$)",
                                             R"([\s]*pt[\s]*$)"};

// Whether the current locale measures in centimetres.
bool LocaleUsesMetric();
// "0.500 in" or "1.270 cm", as the locale writes numbers.
pf::String localizedMeasurement(int twips);
// A number at the start, then a unit (none: inches); false when there is no number.
bool _getValidatedDimensionFromString_value_dimType(const pf::String& text, int& twips,
                                                    DimensionUnit& unit);
int _getDimensionFromString(const pf::String& text);
// Within min and max twips, else the range message in the unit typed and false.
bool _isDimensionInRange_min_max(const pf::String& text, int min, int max);
// An integer from min to max, else "Please enter an integer between %d and %d." and false.
bool isValueInRange_max(const pf::String& text, int min, int max);

struct CFormatBibliographyPage {
  CString m_openDelimiter, m_closeDelimiter, m_outputStyle, m_documentName;
  int m_hyperlinksEnabled = 0, m_hyperlinksVisible = 0;
};
struct CBibliographyLayoutPage {
  CString m_fontName;
  int m_fontSize = 0;
  CStyledString m_title;
  int m_startingNumber = 0, m_firstLineIndent = 0, m_hangingIndent = 0;
  int m_lineSpacing = 0, m_spaceAfter = 0;
};
struct CInstantFormatPage {
  int m_enabled = 0, m_scanUnformatted = 0, m_scanChanges = 0;
};

class CFormatBibliographyDlg : public CModalDialog {
 public:
  // The document is the word processor's active one.
  CFormatBibliographyDlg();
  pf::Ref<ModalDialogController> CreateController() override;
  virtual void OnChangeDocument(const std::wstring& name);

  CFormatBibliographyDlg& operator<<(const WT::LayoutSpec& layout);
  CFormatBibliographyDlg& operator<<(const WT::UnformattedSpec& syntax);
  CFormatBibliographyDlg& operator<<(const WT::InstantFormatSpec& instant);
  const CFormatBibliographyDlg& operator>>(WT::LayoutSpec& layout) const;
  const CFormatBibliographyDlg& operator>>(WT::UnformattedSpec& syntax) const;
  const CFormatBibliographyDlg& operator>>(WT::InstantFormatSpec& instant) const;

  CFormatBibliographyPage m_format;
  CBibliographyLayoutPage m_layout;
  CInstantFormatPage m_instant;
};

class FormatBibliographyDialogController : public ModalDialogController {
 public:
  explicit FormatBibliographyDialogController(CFormatBibliographyDlg* data);
  static pf::Ref<FormatBibliographyDialogController> initFromNib(CFormatBibliographyDlg* data);
  void LoadDialogData() override;
  bool SaveDialogData() override;
  int GetHelpID() override;

  void onFormatChangeFormatDocument(pf::Object* sender);
  void onFormatClickBrowseButton(pf::Object* sender);
  void onFormatClickCiteLink(pf::Object* sender);
  void onLayoutChangeFontName(pf::Object* sender);
  void onLayoutChangeFontSize(pf::Object* sender);
  void onLayoutClickTextFormatButton(pf::Object* sender);
  void onInstantClickChangeStatusButton(pf::Object* sender);
  void _addToSortedPopupButton_name(pf::PopUpButton& popup, const pf::String& name);
  void _updateFormatHyperlinksControls();
  void _updateInstantFormattingControls();
  int validModesForFontPanel() const { return 7; }
  const pf::MethodTable& methods() const override;

  CFormatBibliographyDlg* m_pData;
  pf::Weak<TabbedView> m_formatBibliographyTabView;
  pf::Weak<pf::PopUpButton> m_formatFormatDocumentPopupButton, m_formatOutputStylePopupButton;
  pf::Weak<pf::Button> m_formatOutputStyleBrowseButton;
  pf::Weak<pf::TextField> m_formatLeftDelimiterTextField, m_formatRightDelimiterTextField;
  pf::Weak<pf::Button> m_formatHyperlinksEnabledCheckbox, m_formatHyperlinksVisibleCheckbox;
  pf::Weak<pf::PopUpButton> m_layoutFontPopupButton;
  pf::Weak<ComboBox> m_layoutFontSizeComboBox;
  pf::Weak<pf::TextField> m_layoutBibliographyTitleTextField, m_layoutBibliographyNumberTextField;
  pf::Weak<pf::TextField> m_layoutFirstLineIndentTextField, m_layoutHangingIndentTextField;
  pf::Weak<pf::PopUpButton> m_layoutLineSpacingPopupButton, m_layoutSpaceAfterPopupButton;
  pf::Weak<pf::TextField> m_instantStatusTextField;
  pf::Weak<pf::Button> m_instantChangeStatusButton;
  // The instant formatting tab while it is out of the tab view.
  bool m_instantTabRemoved = false;

 private:
  void _initDocuments();
  void _initOutputStyles();
  pf::Ref<pf::Font> titleFont() const;
  bool Refuse(int tab, pf::Object* focus);
};

// The output styles of the active source with their categories; choosing one makes it a
// favourite and hands its name back.
struct OZStyleInfo {
  pf::String name, category;
  static OZStyleInfo styleInfoWithName_category(const wchar_t* name, const wchar_t* category);
  std::string description() const;
};

class StyleBrowserDialogController : public ModalDialogController, public pf::TableViewDataSource {
 public:
  StyleBrowserDialogController();
  // Loads the nib "StyleBrowserDialog"; no styles yet.
  static pf::Ref<StyleBrowserDialogController> initFromNib();
  void LoadDialogData() override;
  bool SaveDialogData() override;
  int GetHelpID() override { return 5021; }
  pf::String selectedStyle() const;
  void doubleClickedTableView(pf::Object* sender);
  void tableViewSelectionDidChange(const pf::Notification& n);
  pf::String tableView_typeSelectStringForTableColumn_row(pf::TableView& table,
                                                          pf::TableColumn& column, long row);
  void sortDescriptorsDidChange();
  void tableView_didClickTableColumn(pf::TableView& table, pf::TableColumn& column);
  void initTableView();

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  const pf::MethodTable& methods() const override;

  // The styles as the source gave them, and as the table arranges them.
  std::vector<OZStyleInfo> styles;
  std::vector<OZStyleInfo> arrangedObjects;
  pf::Weak<pf::TableView> _stylesTableView;
  pf::Weak<pf::TextField> _statusLabel;
  pf::Weak<pf::Button> _chooseButton;
  TableSort m_sort;

 private:
  void arrange();
  pf::Ref<pf::NotificationObservation> m_selectionObserver;
};

// The font, size and faces of a selection of a rich text.
class TextFormatDialogController : public ModalDialogController {
 public:
  TextFormatDialogController();
  static pf::Ref<TextFormatDialogController> initFromNib();
  void LoadDialogData() override;
  bool SaveDialogData() override;
  int GetHelpID() override { return 5010; }
  TextAttributes textAttributes() const;
  void setTextAttributes(const TextAttributes& attributes);

  std::optional<std::string> fontName;
  float fontSize = 0;
  int boldState = 0, italicState = 0, underlineState = 0;
  pf::Weak<pf::PopUpButton> m_fontPopupButton;
  pf::Weak<ComboBox> m_fontSizeComboBox;
  pf::Weak<pf::Button> m_boldCheckBox, m_italicCheckBox, m_underlineCheckBox;
};

// The document's instant formatting scans and the scan interval.
class CInstantFormatPrefsDlg : public CModalDialog {
 public:
  pf::Ref<ModalDialogController> CreateController() override;
  int m_scanUnformatted = 0, m_scanChanges = 0, m_scanInterval = 0;
};

class InstantFormatPrefsDialogController : public ModalDialogController {
 public:
  explicit InstantFormatPrefsDialogController(CInstantFormatPrefsDlg* data);
  static pf::Ref<InstantFormatPrefsDialogController> initFromNib(CInstantFormatPrefsDlg* data);
  void LoadDialogData() override;
  bool SaveDialogData() override;
  int GetHelpID() override { return 5005; }
  void onChangeScanUnformatted(pf::Object* sender);
  void onStep(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  CInstantFormatPrefsDlg* m_pData;
  pf::Weak<pf::Button> m_scanUnformattedCheckBox, m_scanChangesCheckBox;
  pf::Weak<pf::TextField> m_scanIntervalTextField;
  pf::Weak<Stepper> m_instantFormattingStepperButton;
};

void RegisterFormatBibliographyNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
