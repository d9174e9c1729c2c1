#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/wt/HotKey.h"
#include "formats/wt/ProfileValues.h"
#include "mfc/CString.h"
#include "pf/Event.h"
#include "pf/Weak.h"
#include "wordaddin/dialogs/DialogControls.h"
#include "wordaddin/dialogs/ModalDialog.h"

namespace pf {
class Button;
class NibRegistry;
class PopUpButton;
class TextField;
}  // namespace pf

// The add-in's Preferences: its settings on four pages (General, Keyboard, Figures,
// Application), handed back to the preferences command on OK.
namespace CocoaDialogs {

struct CGeneralPrefsPage {
  int m_openOnStart = 0;
  int m_closeOnExit = 0;
  int m_returnOnInsert = 0;
  int m_enableInstantFormatting = 0;
  int m_scanUnformatted = 0;
  int m_scanChanges = 0;
  int m_scanInterval = 0;  // seconds
  int m_hideFieldCodes = 0;
};

// One command of the keyboard page: its shortcut, the default one, and its texts.
struct KeyboardPrefItem {
  KeyboardPrefItem() = default;
  // The shortcut and its default from the preference; the texts from the command's
  // description (fields 0, 2 and 3 of a text of fields separated by carriage returns).
  KeyboardPrefItem(Refloom::CProfileHotKey& preference, int command);

  Refloom::HotKey m_current;
  Refloom::HotKey m_default;
  CString m_name;
  CString m_text;  // not shown
  CString m_description;
};

struct CKeyboardPrefsPage {
  std::vector<KeyboardPrefItem> m_items;
  Refloom::HotKey m_captured;  // the shortcut last pressed on the page
};

struct CFigurePrefsPage {
  int m_figures = -1;  // the selected row of the figures choice
};

class CApplicationPage {
 public:
  virtual ~CApplicationPage() = default;
  int m_activeSource = 0;  // 0 the desktop application, 1 the online library
  CString m_serverAddress;
  CString m_email;
  CString m_password;
};

class CPreferencesDlg : public CModalDialog {
 public:
  ~CPreferencesDlg() override;
  pf::Ref<ModalDialogController> CreateController() override;

  CGeneralPrefsPage m_general;
  CKeyboardPrefsPage m_keyboard;
  CFigurePrefsPage m_figure;
  CApplicationPage m_application;
};

// A window whose delegate sees a key press first.
class KeyDownFilter {
 public:
  virtual ~KeyDownFilter() = default;
  // True: the key press was taken and goes no further.
  virtual bool filterKeyDown(const pf::Event& event) = 0;
};

class PreferencesWindow : public DialogWindow {
 public:
  using DialogWindow::DialogWindow;
  void sendEvent(const pf::Event& e) override;
};

// The Word key code of a key press on the keyboard page, or 0 when it cannot be a shortcut.
std::uint16_t MapToKeyCode(const pf::Event& event);
// The word processor's text of a shortcut; empty for none.
CString MakeDescription(const Refloom::HotKey& key);

class PreferencesDialogController : public ModalDialogController, public KeyDownFilter {
 public:
  PreferencesDialogController(CPreferencesDlg* data, const char* nib);
  ~PreferencesDialogController() override;
  // The desktop or the online nib by the active source; no window for any other source.
  static pf::Ref<PreferencesDialogController> initFromNib(CPreferencesDlg* data);

  void LoadDialogData() override;
  bool SaveDialogData() override;
  int GetHelpID() override;
  bool filterKeyDown(const pf::Event& event) override;

  void onGeneralChangeInstantFormatting(pf::Object* sender);
  void onGeneralChangeScanUnformatted(pf::Object* sender);
  void onGeneralStep(pf::Object* sender);
  void onKeyboardChangeCommand(pf::Object* sender);
  void onKeyboardAssignButton(pf::Object* sender);
  void onKeyboardRemoveButton(pf::Object* sender);
  void onKeyboardResetAllButton(pf::Object* sender);
  void onApplicationChangePenwiseApplication(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  CPreferencesDlg* m_pData;
  pf::Weak<TabbedView> m_preferencesTabView;
  pf::Weak<pf::TextField> m_generalAppTitleLabel, m_generalAppVersionLabel,
      m_generalAppCopyrightLabel, m_generalInstantFormattingSecondsLabel;
  pf::Weak<pf::Button> m_generalOpenOnStartCheckBox, m_generalCloseOnExitCheckBox,
      m_generalReturnOnInsertCheckbox, m_generalEnableInstantFormattingCheckBox,
      m_generalScanUnformattedCheckBox, m_generalScanChangesCheckBox,
      m_generalHideFieldCodesCheckBox;
  pf::Weak<pf::TextField> m_generalScanIntervalTextField;
  pf::Weak<Stepper> m_generalInstantFormattingStepperButton;
  pf::Weak<pf::PopUpButton> m_keyboardCommandPopupButton;
  pf::Weak<pf::TextField> m_keyboardDescriptionLabel, m_keyboardCurrentShortcutTextField,
      m_keyboardNewShortcutTextField, m_keyboardAssignedToLabel;
  pf::Weak<RadioGroup> m_FiguresRadioGroup;
  pf::Weak<RadioGroup> m_applicationRadioGroup;
  pf::Weak<pf::View> m_applicationOZWebGroupBox;
  pf::Weak<pf::TextField> m_applicationOZWebURLLabel, m_applicationOZWebURLTextField,
      m_applicationOZWebEmailLabel, m_applicationOZWebEmailTextField,
      m_applicationOZWebPasswordLabel, m_applicationOZWebPasswordTextField;

 private:
  void _updateGeneralTabInstantFormattingGroupBox();
  KeyboardPrefItem* _getKeyboardCurrentCommand();
  void _updateKeyboardTabControls(const KeyboardPrefItem* item);
  void _updateApplicationTabControls(bool online);
  bool online() const;
};

void RegisterPreferencesNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
