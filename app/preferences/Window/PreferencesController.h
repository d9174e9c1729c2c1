#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "app/core/Services/RefTypesMap.h"
#include "app/core/Window/ActionRerouter.h"
#include "app/core/Window/RadioMatrix.h"
#include "pf/Notification.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Box.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

class ChangeCaseDataSource;
class CompareFieldsDataSource;
class IgnoreInAuthorFieldsDataSource;
class IgnoreInTitleFieldsDataSource;
class OZDefaultLibraryDataSource;
class PrefsTableView;
class RefloomPreferencesWindow;
namespace pf {
class NibContext;
class NibRegistry;
}  // namespace pf

// A row of the panel list: a panel's title ("Title/N": the text before the last "/" is
// shown, the number after it is the panel) and the rows below it. The list draws its text.
class PreferencesTreeItem : public pf::AttributedString {
 public:
  explicit PreferencesTreeItem(std::string title);
  const std::string& title() const { return m_title; }
  // The shown text: the title up to its last "/".
  std::string label() const;
  // The panel after the last "/"; none for a title without one.
  std::optional<int> panel() const;
  std::vector<pf::Ref<PreferencesTreeItem>> children;

 private:
  std::string m_title;
};

// The preferences window: the list of sixteen panels on the left, the selected panel's
// view on the right, and Save (every panel changed), Revert Panel (the shown one from
// storage) and the defaults button (the factory settings into the shown panel's
// controls). Every control change of the shown panel marks it; a Save announces the
// panels stored in "REFLOOM_PREFSCHANGE" (bit i for panel i) and tells the engine. The
// application keeps one, made by the preferences factory. It also answers the reference
// list's questions about its columns, with or without a window.
class PreferencesController : public pf::WindowController,
                              public pf::OutlineViewDataSource,
                              public pf::OutlineViewDelegate,
                              public pf::WindowDelegate,
                              public pf::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "RefloomPreferences";
  static constexpr const char* kTreeResource = "PreferencesTree";
  static constexpr const char* kPrefsChangeNotification = "REFLOOM_PREFSCHANGE";
  // Controls tagged from here on mark nothing: the sorting panel's new-word fields
  // (50000 authors, 50001 titles) and the buttons whose actions mark the panel themselves
  // once they change something (choosers, sheets, the editor).
  static constexpr long kUntrackedTag = 50000;
  static constexpr long kSelfMarkingTag = 50002;
  static constexpr int kPanelCount = 16;
  // The panels by index: their row in the list and their bit in the saved mask.
  enum Panel : int {
    kChangeCasePanel = 0,
    kDisplayFieldsPanel = 1,
    kDisplayFontsPanel = 2,
    kDuplicatesPanel = 3,
    kFindFullTextPanel = 4,
    kFolderLocsPanel = 5,
    kFormattingPanel = 6,
    kLibrariesPanel = 7,
    kPdfHandlingPanel = 8,
    kReadStatusPanel = 9,
    kReferenceTypesPanel = 10,
    kSortingPanel = 11,
    kSyncPanel = 12,
    kTempCitesPanel = 13,
    kTermListsPanel = 14,
    kOpenURLPanel = 15,
  };

  PreferencesController();
  ~PreferencesController() override;

  // The preferences factory's controller; none before the factory is made.
  static PreferencesController* sharedInstance();
  static void registerNibs(pf::NibRegistry& nibs);

  // ---- the frame
  // Opens the window on a panel (16 and more: the libraries panel). A window already on the
  // screen only switches to the panel; one that is closed is loaded from storage again,
  // after asking what to do with edits left unsaved.
  void showPreferences(int panel);
  void windowDidLoad() override;
  void doSavePreferences(pf::Object* sender);
  void doRevertPanel(pf::Object* sender);
  void doSetDefault(pf::Object* sender);
  void getCurrentPrefValues();
  void setDefaultPrefs();
  // The window's edited mark, Save and Revert Panel brought up to date with the marks.
  void setEditedFlag();
  void controlChanged(pf::Object* sender);
  void controlTextDidChange(const pf::Notification& notification) override;
  // The help topic of the panel shown; the window's title when none is.
  pf::String secretIdentity() const;
  void windowDidBecomeMain(const pf::Notification& n) override;
  void windowDidResignMain(const pf::Notification& n) override;
  // The application's folder in the user's data folder, made when missing; none when it
  // cannot be.
  static std::optional<std::filesystem::path> reflomAppSupportFolderURL();
  static std::optional<pf::String> GetPreferenceValue(const std::string& key);
  static void SetPreferenceValue_value(const std::string& key, const pf::Value& value);
  // Marks a panel changed and updates the window; for actions that change values of their
  // own (choosers, sheets, tables).
  void setPanelDirty(int panel);

  int currentPanel() const { return m_currentPanel; }
  int selectedPanel() const { return m_currentPanel; }
  bool isPanelDirty(int panel) const;
  pf::View* panelView(int panel) const;
  pf::OutlineView* prefsOutlineView() const { return m_prefsOutlineView.get(); }
  pf::Button* saveButton() const { return m_saveButton.get(); }
  pf::Button* revertButton() const { return m_revertButton.get(); }
  pf::Button* defaultsButton() const { return m_defaultsButton.get(); }
  pf::Box* panelBox() const { return m_panelBox.get(); }

  // ---- the panel list
  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;
  pf::Value outlineView_objectValueForTableColumn_byItem(pf::Object* item) const;
  bool outlineView_shouldEditTableColumn_item(pf::Object* item) const { return false; }
  void outlineViewSelectionDidChange(pf::Object* sender);
  // The panel tree of the resource; empty when it cannot be read.
  static std::vector<pf::Ref<PreferencesTreeItem>> readPanelTree();
  const std::vector<pf::Ref<PreferencesTreeItem>>& prefsArray() const { return m_prefsArray; }

  // ---- change case (0) and sorting (11)
  void setDefaultChangeCasePrefs();
  void getCurrentChangeCasePrefs();
  bool saveChangeCasePrefs();
  void onChangeCaseAddButton(pf::Object* sender);
  void onChangeCaseRemoveButton(pf::Object* sender);
  void onChangeCaseTableViewSelChanged(pf::Object* sender);
  void setChangeCasePanelButtons(const pf::Notification& n);
  void setDefaultSortingPrefs();
  void getCurrentSortingPrefs();
  bool saveSortingPrefs();
  void onAuthorStopWordAddButton(pf::Object* sender);
  void onTitleStopWordAddButton(pf::Object* sender);
  void onAuthorStopWordRemoveButton(pf::Object* sender);
  void onTitleStopWordRemoveButton(pf::Object* sender);
  void onAuthorTableViewSelChanged(pf::Object* sender);
  void onTitleTableViewSelChanged(pf::Object* sender);
  void setSortPanelAuthorTitleButtons(const pf::Notification& n);
  // Whether the list of the field's tag (50001 titles, 50000 authors) holds the word exactly.
  bool doesExist_textField(const pf::String& word, long tag) const;

  // ---- display fields (1); the reads and writes the reference list makes are static
  static std::vector<HVServices::FieldID> GetDisplayFields();
  static std::vector<std::wstring> GetDisplayHeaders();
  // As stored; none when nothing is.
  static std::optional<std::vector<double>> GetColumnWidths();
  static void setDisplayFields_headings(const std::vector<HVServices::FieldID>& fields,
                                        const std::vector<std::wstring>& headings);
  static void setColumnWidths(const std::vector<double>& widths);
  static double GetColumnWidthDefaults(HVServices::FieldID field);
  static void getDefaultDisplayFields_headings(std::vector<HVServices::FieldID>& fields,
                                               std::vector<std::wstring>& headings);
  static void validateDisplayFieldsPrefs();
  static bool upgradeDisplayFieldsPrefs();
  // Empty columns of the first eight moved to their end; an empty first column becomes
  // the author's.
  static void sortUnused_newHeadings(std::vector<HVServices::FieldID>& fields,
                                     std::vector<std::wstring>& headings);
  static bool enableHeaderField(HVServices::FieldID field);
  void setDefaultDisplayFieldsPrefs();
  void getCurrentDisplayFieldsPrefs();
  bool saveDisplayFieldsPrefs();
  void loadDisplayFieldPopups();
  void onDisplayFieldChanged(pf::Object* sender);
  const std::vector<HVServices::FieldID>& orderedDisplayFieldIDs() const {
    return m_orderedDisplayFieldIDs;
  }

  // ---- display fonts (2) and formatting (6)
  static constexpr std::array<double, 5> kFontSizes = {12, 13, 14, 16, 18};
  void setDefaultDisplayFontsPrefs();
  void getCurrentDisplayFontsPrefs();
  bool saveDisplayFontsPrefs();
  void changeFont(pf::Object* sender);
  void updateDisplayFontExampleTextField();
  pf::Font* displayFont() const { return m_displayFont.get(); }
  void setDisplayFont(const pf::Ref<pf::Font>& font) { m_displayFont = font; }
  void setDefaultFormattingPrefs();
  void getCurrentFormattingPrefs();
  bool saveFormattingPrefs();

  // ---- duplicates (3)
  void setDefaultDuplicatesPrefs();
  void getCurrentDuplicatesPrefs();
  bool saveDuplicatesPrefs();
  void dupsTableViewAction(pf::Object* sender);

  // ---- Find Full Text (4), read status (9), term lists (14)
  void setDefaultFindFullTextPrefs();
  void getCurrentFindFullTextPrefs();
  bool saveFindFullTextPrefs();
  void setDefaultReadStatusPrefs();
  void getCurrentReadStatusPrefs();
  bool saveReadStatusPrefs();
  void setDefaultTermListPrefs();
  void getCurrentTermListPrefs();
  bool saveTermListPrefs();

  // ---- folder locations (5)
  void setDefaultFolderLocsPrefs();
  void getCurrentFolderLocsPrefs();
  bool saveFolderLocsPrefs();
  void getFolderPath(pf::Object* sender);
  pf::String chooseFolderMessage(pf::Object* sender) const;

  // ---- libraries (7)
  void setDefaultLibrariesPrefs();
  void getCurrentLibrariesPrefs();
  bool saveCurrentLibrariesPrefs();
  void addOpenlibraries(pf::Object* sender);
  void deleteSelectedLibrary(pf::Object* sender);
  void onChangeLibraryAction(pf::Object* sender);
  void onLibrariesToOpenTableSelChanged(pf::Object* sender);
  OZDefaultLibraryDataSource* defaultLibraryDataSource() const {
    return m_defaultLibraryDataSource.get();
  }

  // ---- PDF handling (8)
  static constexpr long kRenameOptionTags[6] = {1000, 1001, 1002, 1003, 1004, 1005};
  static constexpr long kCustomRenameOption = 5;
  void setDefaultPdfHandlingPrefs();
  void getCurrentPdfHandlingPrefs();
  bool savePdfHandlingPrefs();
  static long renameOptionForTag(long tag) { return tag - 1000; }
  static long tagForRenameOption(long option);
  pf::Button* pdfOptionsButtonForTag(long tag) const;
  static long pdfAutoRenameNormalizeOption(std::uint64_t option) {
    return option < 6 ? static_cast<long>(option) : 0;
  }
  void selectPDFAutoRenameOption(long option);
  long selectedPDFAutoRenameOption() const;
  void onBnClickedPdfAutoRenameOption(pf::Object* sender);
  void pdfAutoRenameShowCustomOptionsDialog(pf::Object* sender);
  void pdfAutoRenameShowCustomOptionsDialogDidEnd_returnCode(pf::Object* dialog, long returnCode);
  void pdfAutoRenameSetCustomOptionText();
  void pdfAutoRenameCacheLastNonCustomOption();
  void onBnClickedPdfAutoImportEnable(pf::Object* sender);
  void onBnClickedPdfAutoImportSelectFolder(pf::Object* sender);
  void pdfAutoImportSelectFolder(bool clearIfInvalid);
  bool haveValidPdfAutoImportFolder() const;
  const std::wstring& pdfAutoRenameCustomPattern() const { return m_strPdfAutoRenameCustomOption; }

  // ---- reference types (10)
  static constexpr HVServices::ReferenceTypeID kDefaultRefType = 17;
  void setDefaultRefTypesPrefs();
  void getCurrentRefTypesPrefs();
  bool saveRefTypesPrefs();
  void showRefEditor(pf::Object* sender);
  void onPopupButton(pf::Object* sender);
  void onBnClickedImport(pf::Object* sender);
  void onBnClickedExport(pf::Object* sender);
  void updateRefTypesPrefsPanel();
  void setDefaultRefType(std::int32_t type) { m_defaultRefType = type; }
  std::int32_t getDefaultRefType() const { return m_defaultRefType; }
  const Refloom::RefTypesMap& refTypesMap() const { return _refTypesMap; }

  // ---- sync (12)
  void setDefaultOZWebPrefs();
  void getCurrentOZWebPrefs();
  bool saveOZWebPrefs();
  void useSyncTimeFieldChanged(pf::Object* sender);
  void onRegisterOnline(pf::Object* sender);
  void onLearnMore(pf::Object* sender);

  // ---- temporary citations (13)
  void setDefaultTempCitesPrefs();
  void getCurrentTempCitesPrefs();
  bool saveTempCitesPrefs();
  void tempCitesSetExamples();
  void useFieldChanged(pf::Object* sender);

  // ---- OpenURL (15)
  void setDefaultOpenURLPrefs();
  void getCurrentOpenURLPrefs();
  bool saveOpenURLPrefs();
  void onLogfileCheckBoxHit(pf::Object* sender);
  void onLogfileChooseButton(pf::Object* sender);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

  // ---- outlets (weak: the nib's objects are the controller's)
  pf::Weak<RefloomPreferencesWindow> preferencesWindow;

  // change case
  pf::Weak<ChangeCaseDataSource> changeCaseDataSource;
  pf::Weak<pf::TableView> changeCaseTable;
  pf::Weak<pf::TextField> newWordTextField;
  pf::Weak<pf::Button> addCaseButton, removeCaseButton;
  // display fields
  std::array<pf::Weak<pf::PopUpButton>, 10> displayColumnPopups;
  std::array<pf::Weak<pf::TextField>, 10> displayColumnHeadings;
  pf::Weak<pf::Button> displayAuthorsCheck;
  // display fonts
  pf::Weak<pf::Button> libraryDisplaySmallestButton, libraryDisplaySmallButton,
      libraryDisplayDefaultButton, libraryDisplayLargeButton, libraryDisplayLargestButton;
  pf::Weak<pf::TextField> libraryDisplayFontExampleTextField;
  // duplicates
  pf::Weak<CompareFieldsDataSource> duplicatesDataSource;
  pf::Weak<PrefsTableView> dup_fieldsAndChecksTable;
  pf::Weak<RadioMatrix> dup_MatchSpace;
  // Find Full Text
  pf::Weak<pf::Button> useOrvikLinksServiceCheck, useDOIServiceCheck, usePubMedServiceCheck,
      useOpenURLServiceCheck, findFullTextAfterImportCheck;
  pf::Weak<pf::TextField> authenticateURLTextField, openURLPathTextField;
  // folder locations
  pf::Weak<pf::TextField> styleFolderTextField, filterFolderTextField, connectionsFolderTextField;
  pf::Weak<pf::Button> styleFolderButton, filterFolderButton, connectionFolderButton;
  // formatting
  pf::Weak<pf::Button> suggestButton, omitButton, mergeButton;
  // libraries
  pf::Weak<pf::PopUpButton> librariesToOpenAction, spotlightSupportChoice;
  pf::Weak<PrefsTableView> librariesToOpenTable;
  pf::Weak<pf::Button> showLibNameInRefWindowCheck, addOpenLibraries, deleteSelectedLibraryButton;
  // PDF handling
  pf::Weak<RadioMatrix> pdfAutoRenameOptionsSuperview;
  pf::Weak<pf::TextField> pdfAutoRenameCustomSpec, pdfAutoImportPath;
  pf::Weak<pf::Button> pdfAutoImportEnable, pdfAutoImportSelectFolderButton;
  // read status
  pf::Weak<pf::Button> readIfOpenInLibWindowPanes, readIfRatingIsChanged, boldIfUnreadCheck;
  // reference types
  pf::Weak<pf::PopUpButton> refTypesPopUp;
  // sorting
  pf::Weak<IgnoreInAuthorFieldsDataSource> authorDataSource;
  pf::Weak<IgnoreInTitleFieldsDataSource> titleDataSource;
  pf::Weak<pf::TableView> authorTable, titleTable;
  pf::Weak<pf::TextField> authorTextField, titleTextField;
  pf::Weak<pf::Button> addAuthorButton, removeAuthorButton, addTitleButton, removeTitleButton;
  // sync
  pf::Weak<pf::TextField> fieldOZWebEmailAdress, fieldOZWebPassword, fieldSyncLibrary;
  pf::Weak<pf::Button> buttonSyncAutomatically, buttonRegisterOnline, buttonLearnMore;
  // temporary citations
  pf::Weak<pf::TextField> leftDelimiterTextField, rightDelimiterTextField, recNumMarkerTextField,
      prefixMarkerTextField, notesIndicatorTextField, notesTypicalCite, notesPrefixCite,
      notesNoteCite;
  pf::Weak<pf::Button> useFieldButton;
  pf::Weak<pf::PopUpButton> fieldPopup;
  // term lists
  pf::Weak<pf::Button> suggestCheckbox, updateWhenImportingCheckbox, updateDuringDataEntryCheckbox;
  // OpenURL
  pf::Weak<pf::TextField> baseURLTextField, openURLArguments, logfilePathTextField;
  pf::Weak<pf::Button> useLogfileCheck, selectLogfileButton, pdfCheck;

 private:
  struct PanelOps {
    const char* topic;
    void (PreferencesController::*defaults)();
    void (PreferencesController::*load)();
    bool (PreferencesController::*save)();
  };
  static const std::array<PanelOps, kPanelCount>& panelTable();
  // Runs one panel operation, containing what an engine failure throws out of it (its
  // alert is queued already): false when it failed.
  bool runPanelOperation(int panel, void (PreferencesController::*op)());
  bool runPanelSave(int panel);
  void showPanel(int panel);
  int selectedRowPanel() const;
  bool anyPanelDirty() const;
  // Whether edits left in a closed window may be dropped: the user's answer (Save stores
  // them first).
  bool settleUnsavedEdits();
  static void postPrefsChange(std::uint32_t mask);
  static void tellEnginePreferencesChanged();
  // The panels' views and their controls, made by the window's nib.
  static bool buildWindow(pf::NibContext& nib);
  static pf::Ref<pf::View> buildPanelView(pf::NibContext& nib, PreferencesController& owner,
                                          int panel);
  static void buildChangeCasePanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildDisplayFieldsPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildDisplayFontsPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildDuplicatesPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildFindFullTextPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildFolderLocsPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildFormattingPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildLibrariesPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildPdfHandlingPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildReadStatusPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildReferenceTypesPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildSortingPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildSyncPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildTempCitesPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildTermListsPanel(pf::NibContext&, PreferencesController&, pf::View&);
  static void buildOpenURLPanel(pf::NibContext&, PreferencesController&, pf::View&);
  // The list's selection as a panel: the display, the list's rerouting and marks.
  void selectRowOfPanel(int panel);
  // sortUnused_newHeadings, and the widths moved with their columns when given.
  static void moveUnusedColumns(std::vector<HVServices::FieldID>& fields,
                                std::vector<std::wstring>& headings, std::vector<double>* widths);
  // The display-fields panel's controls of one column from a field and its heading.
  void showDisplayColumn(std::size_t column, HVServices::FieldID field,
                         const std::wstring& heading);
  void reloadWordListTable(pf::TableView* table, pf::Button* remove);
  void addStopWord(bool titles);
  void removeStopWord(bool titles);
  std::optional<std::filesystem::path> chooseFolder(const pf::String& prompt);

  pf::Weak<pf::OutlineView> m_prefsOutlineView;
  pf::Weak<pf::Button> m_saveButton, m_revertButton, m_defaultsButton;
  pf::Weak<pf::Box> m_panelBox;
  std::array<pf::Weak<pf::View>, kPanelCount> panelArray;
  std::array<bool, kPanelCount> panelIsDirty{};
  std::vector<pf::Ref<PreferencesTreeItem>> m_prefsArray;
  int m_currentPanel = 0;
  pf::Ref<ActionRerouter> actionRerouter;
  pf::Ref<pf::Font> m_displayFont;
  pf::Ref<pf::Object> m_selectionObserver;

  std::vector<HVServices::FieldID> m_orderedDisplayFieldIDs;
  // The field each column shows, kept for a column whose field the popup cannot offer.
  std::array<HVServices::FieldID, 10> m_shownDisplayFields{};
  pf::Ref<OZDefaultLibraryDataSource> m_defaultLibraryDataSource;
  std::wstring m_strPdfAutoRenameCustomOption;
  long _pdfAutoRenameLastNonCustomOption = 0;
  Refloom::RefTypesMap _refTypesMap;
  Refloom::RefTypeFieldList _orderedFieldIDs;
  std::int32_t m_defaultRefType = kDefaultRefType;
  bool m_syncAutomatically = true;
};
