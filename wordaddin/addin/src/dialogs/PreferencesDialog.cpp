/*
 * Shows the preferences and copies them between CPreferencesDlg and the window's controls. The
 * active source picks one of two windows, both laid out by BuildPreferences; the online one lacks
 * some controls, so their outlets stay null and the code checks before using them. LoadDialogData
 * fills the controls and SaveDialogData reads them back, but shortcut changes go straight into the
 * data's items as the buttons are pressed. Keys reach the controller because it is the window's
 * delegate, and the window offers it each key press before handling it.
 */
#include "wordaddin/addin/src/dialogs/PreferencesDialog.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "formats/link/AddinEventHandler.h"
#include "pf/TextConversion.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/word/Application.h"
#include "pf/word/Template.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/dialogs/FormatBibliographyDialog.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/StyledTextConversion.h"
#include "wordaddin/document/AddinContext.h"

namespace CocoaDialogs {

namespace {

// Mac key codes 0x60 to 0x7A: the function keys and the editing keys above the arrows.
constexpr std::array<std::uint16_t, 27> kExtendedKeyMap = {
    0x74, 0x75, 0x76, 0x72, 0x77, 0x78, 0,    0x7A, 0,    0x7C, 0,    0x7D, 0,   0x79,
    0,    0x7B, 0,    0x7E, 0x2D, 0x24, 0x21, 0x2E, 0x73, 0x23, 0x71, 0x22, 0x70};
// Mac key codes 0x41 to 0x5C: the keypad.
constexpr std::array<std::uint16_t, 28> kKeypadMap = {
    0x6E, 0, 0x6A, 0,    0x6B, 0,    0,    0,    0,    0,    0x6F, 0x0D, 0,    0x6D,
    0,    0, 0xBB, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0,    0x68, 0x69};

// Text that is not valid UTF-8 becomes an empty string instead of an error.
pf::String PrefsText(const std::string& text) {
  return pf::String::fromUtf8(text).value_or(pf::String());
}

std::string PrefsUtf8(const pf::String& text) {
  return text.utf8().value_or("");
}

// Replaces the first %@ and no later one. "%@ Penwise Preferences" with "Refloom" gives "Refloom
// Penwise Preferences"; a format without the mark comes back unchanged and the value is dropped.
pf::String Filled(const pf::String& format, const std::u16string& value) {
  std::u16string out = format.units();
  if (const std::size_t at = out.find(u"%@"); at != std::u16string::npos) out.replace(at, 2, value);
  return pf::String(out);
}

// A missing check box counts as off. SaveDialogData must therefore not read desktop boxes in the
// online window, or it would store 0 for settings the user never saw.
bool IsOn(const pf::Weak<pf::Button>& b) {
  return b && b->state() == pf::OnState;
}

void SetOn(const pf::Weak<pf::Button>& b, int value) {
  if (b) b->setState(value != 0 ? pf::OnState : pf::OffState);
}

// The raw key code takes part, so two physical keys with one mapped key stay apart. Mac code 0x4C
// and a carriage return from another key both map to 0x0D, but their keyCode values differ. The
// extra character is not compared.
bool SameKey(const Refloom::HotKey& a, const Refloom::HotKey& b) {
  return a.key == b.key && a.modifiers == b.modifiers && a.keyCode == b.keyCode;
}

// The name of the first offered command whose shortcut is this one.
const KeyboardPrefItem* FindPenwiseBinding(const std::vector<KeyboardPrefItem>& items,
                                           const Refloom::HotKey& key) {
  // Commands without a name are passed over, as they are not offered in the popup either.
  for (const KeyboardPrefItem& item : items)
    if (!item.m_name.IsEmpty() && SameKey(item.m_current, key)) return &item;
  return nullptr;
}

// The word processor's command on the key, when it binds one.
CString FindWordBinding(const Refloom::HotKey& key) {
  // Gives an empty string in three cases: the key has no code in the word processor, no binding is
  // found, or the binding's category is Nil.
  const int code = WT::BuildKeyCode(key.key, key.modifiers);
  if (code == 0) return {};
  pf::word::KeyBindings bindings = pf::word::keyBindings(WT::WordApp());
  const pf::word::KeyBindingPtr binding = bindings.key(code);
  if (!binding || binding->keyCategory() == pf::word::KeyCategory::Nil) return {};
  return CString(pf::utf16ToWideReplacing(binding->command()).c_str());
}

// A missing outlet is ignored, so callers can fill the fields without checking each one.
void ShowText(const pf::Weak<pf::TextField>& field, const CString& text) {
  if (field) field->setStringValue(ToNSString(text));
}

}  // namespace

// ---- the data

KeyboardPrefItem::KeyboardPrefItem(Refloom::CProfileHotKey& preference, int command)
    : m_current(preference), m_default(preference.GetDefault()) {
  // The description is one text with fields split by carriage returns. The first is the name, the
  // third the text and the fourth the description; the second is not used. A command without a
  // description keeps an empty name, which leaves it out of the popup and out of the search for
  // shortcuts in use.
  const std::wstring text(WT::LoadActiveServerDescription(command).View());
  if (text.empty()) return;
  // Starts with one field, so a text without a carriage return still gives a name. Empty fields
  // are kept, which holds the later ones in place: "A\r\rB" splits into "A", an empty field and
  // "B".
  std::vector<std::wstring> fields(1);
  for (wchar_t c : text)
    if (c == L'\r')
      fields.emplace_back();
    else
      fields.back().push_back(c);
  // A text with too few fields gives empty strings for the rest instead of reading past the end.
  auto field = [&](std::size_t i) {
    return i < fields.size() ? CString(fields[i].c_str()) : CString();
  };
  m_name = field(0);
  m_text = field(2);
  m_description = field(3);
}

CPreferencesDlg::~CPreferencesDlg() = default;

pf::Ref<ModalDialogController> CPreferencesDlg::CreateController() {
  return PreferencesDialogController::initFromNib(this);
}

// The delegate sees a key press before the window does. When the filter returns true the event
// ends here, so a shortcut being recorded does not also run a command. With no delegate, or one
// that is not a KeyDownFilter, the event goes on as usual.
void PreferencesWindow::sendEvent(const pf::Event& e) {
  if (e.type == pf::EventType::KeyDown)
    if (auto* filter = dynamic_cast<KeyDownFilter*>(delegate()); filter && filter->filterKeyDown(e))
      return;
  DialogWindow::sendEvent(e);
}

// Turns a key press into the key number used in HotKey, or 0 when there is none. The physical key
// is tried first and the typed character second, because a keypad digit and a digit in the top row
// type the same character but need different numbers.
std::uint16_t MapToKeyCode(const pf::Event& event) {
  const std::uint16_t mac = event.keyCode;
  // The range check keeps the index inside the table: 0x7A - 0x60 is 26, the last of 27 entries,
  // which holds 0x70. A 0 in the table is a final answer; the character is not tried after it.
  if (mac >= 0x60 && mac <= 0x7A) return kExtendedKeyMap[mac - 0x60];
  if (mac >= 0x41 && mac <= 0x5C) return kKeypadMap[mac - 0x41];
  if (event.charactersIgnoringModifiers.empty()) return 0;
  const char16_t c = event.charactersIgnoringModifiers.front();
  // Capitals and digits are their own key numbers. Small letters are raised to capitals below, so
  // "a" and "A" both give 0x41 and Shift is recorded in the modifiers alone.
  if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return c;
  if (c >= u'a' && c <= u'z') return static_cast<std::uint16_t>(c - u'a' + u'A');
  // Punctuation has numbers of its own that are not its character codes, such as 0xBB for "=". A
  // character without a case here, "+" for example, gives 0 and cannot be used in a shortcut.
  switch (c) {
    case u'=':
      return 0xBB;
    case u'-':
      return 0xBD;
    case u'[':
      return 0xDB;
    case u']':
      return 0xDD;
    case u'\r':
      return 0x0D;
    case u'\'':
      return 0xDE;
    case u';':
      return 0xBA;
    case u'\\':
      return 0xDC;
    case u',':
      return 0xBC;
    case u'/':
      return 0xBF;
    case u'.':
      return 0xBE;
    case u'\t':
      return 0x09;
    case u' ':
      return 0x20;
    case u'`':
      return 0xC0;
    default:
      return 0;
  }
}

// A key of 0 means no shortcut and gives an empty text, which is how a removed shortcut shows as
// blank.
CString MakeDescription(const Refloom::HotKey& key) {
  if (key.key == 0) return {};
  // Asked of the word processor, as its own menus name keys.
  (void)WT::WordApp();
  return CString(
      pf::utf16ToWideReplacing(pf::word::keyString(WT::BuildKeyCode(key.key, key.modifiers)))
          .c_str());
}

// ---- the controller

PreferencesDialogController::PreferencesDialogController(CPreferencesDlg* data, const char* nib)
    : ModalDialogController(nib), m_pData(data) {}

// Takes back the delegate set in LoadDialogData, so the window is not left with a controller that
// is gone. The first test avoids asking for a window that was never loaded.
PreferencesDialogController::~PreferencesDialogController() {
  if (isWindowLoaded())
    if (pf::Window* w = window()) w->setDelegate(nullptr);
}

// Source 0 picks the desktop window and source 1 the online one. Null data counts as source -1,
// which picks neither.
pf::Ref<PreferencesDialogController> PreferencesDialogController::initFromNib(
    CPreferencesDlg* data) {
  const int source = data ? data->m_application.m_activeSource : -1;
  const char* nib = source == 0   ? "RefloomPreferencesDialog"
                    : source == 1 ? "RefloomWebPreferencesDialog"
                                  : "";
  return pf::make<PreferencesDialogController>(data, nib);
}

// Reads the stored source, not the radio buttons. It goes on describing the window that was built
// while the user changes the choice, until SaveDialogData stores the new one.
bool PreferencesDialogController::online() const {
  return m_pData->m_application.m_activeSource == 1;
}

// Fills every page from the data. Check boxes are set before the methods that enable or disable
// controls by them, and the popup is filled before the current command is looked up.
void PreferencesDialogController::LoadDialogData() {
  const std::u16string server = pf::wideToUtf16Replacing(WT::GetActiveServerName());
  if (pf::Window* w = window()) {
    w->setTitle(Filled(NSLoadString("PenwisePrefsWindowTitle", "%@ Penwise Preferences"), server));
    w->setDelegate(this);
  }
  const std::u16string registered = online() ? u"Refloom\u00AE" : u"Refloom\u00AE 20";
  if (m_generalAppTitleLabel)
    m_generalAppTitleLabel->setStringValue(
        Filled(NSLoadString("PenwisePrefsGeneralTitle", "%@ Penwise Preferences"), registered));
  if (m_generalAppVersionLabel) {
    std::string version =
        PrefsUtf8(NSLoadString("PenwisePrefsGeneralVersion", "Version: %d.%d.%d.%d"));
    // Each pass replaces the first %d still left, so the parts go in from left to right and give
    // "Version: 20.4.0.18004". A format with fewer marks drops the parts that are left over.
    for (const char* part : {"20", "4", "0", "18004"})
      if (const std::size_t at = version.find("%d"); at != std::string::npos)
        version.replace(at, 2, part);
    m_generalAppVersionLabel->setStringValue(PrefsText(version));
  }
  if (m_generalAppCopyrightLabel)
    m_generalAppCopyrightLabel->setStringValue(NSLoadString(
        "PenwisePrefsGeneralCopyright", "Copyright \u00A9 Pellham Ovalith. All rights reserved."));

  CGeneralPrefsPage& g = m_pData->m_general;
  SetOn(m_generalEnableInstantFormattingCheckBox, g.m_enableInstantFormatting);
  SetOn(m_generalHideFieldCodesCheckBox, g.m_hideFieldCodes);
  if (!online()) {
    SetOn(m_generalOpenOnStartCheckBox, g.m_openOnStart);
    SetOn(m_generalCloseOnExitCheckBox, g.m_closeOnExit);
    SetOn(m_generalReturnOnInsertCheckbox, g.m_returnOnInsert);
    SetOn(m_generalScanUnformattedCheckBox, g.m_scanUnformatted);
    SetOn(m_generalScanChangesCheckBox, g.m_scanChanges);
    // The clamped value is written back to the data, so the field and the stepper start from the
    // same number. A stored 0 becomes 1 and 5000 becomes 3600, the same limits that SaveDialogData
    // checks.
    g.m_scanInterval = std::clamp(g.m_scanInterval, 1, 3600);
    if (m_generalScanIntervalTextField)
      m_generalScanIntervalTextField->setStringValue(PrefsText(std::to_string(g.m_scanInterval)));
    if (Stepper* s = m_generalInstantFormattingStepperButton.get()) {
      s->setMinValue(1);
      s->setMaxValue(3600);
      s->setIntValue(g.m_scanInterval);
      s->setAutorepeat(true);
    }
    _updateGeneralTabInstantFormattingGroupBox();
  }

  if (pf::PopUpButton* popup = m_keyboardCommandPopupButton.get()) {
    popup->removeAllItems();
    // Unnamed commands are left out, so a position in the popup is not an index into m_items.
    for (const KeyboardPrefItem& item : m_pData->m_keyboard.m_items)
      if (!item.m_name.IsEmpty()) popup->addItemWithTitle(ToNSString(item.m_name));
    if (popup->numberOfItems() > 0) popup->selectItemAtIndex(0);
  }
  // With an empty popup the current command is null and the labels are left alone.
  _updateKeyboardTabControls(_getKeyboardCurrentCommand());

  if (!online())
    if (RadioGroup* figures = m_FiguresRadioGroup.get())
      figures->selectCellAtRow(m_pData->m_figure.m_figures);

  CApplicationPage& a = m_pData->m_application;
  // The row number is the stored source itself, so the order in which BuildPreferences adds the
  // rows is part of the setting's meaning.
  if (RadioGroup* source = m_applicationRadioGroup.get()) source->selectCellAtRow(a.m_activeSource);
  ShowText(m_applicationOZWebURLTextField, a.m_serverAddress);
  ShowText(m_applicationOZWebEmailTextField, a.m_email);
  ShowText(m_applicationOZWebPasswordTextField, a.m_password);
  _updateApplicationTabControls(a.m_activeSource == 1);

  if (TabbedView* tabs = m_preferencesTabView.get()) tabs->selectTabAtIndex(0);
}

// Enabling goes in two steps. The scan boxes follow instant formatting, and the interval needs
// both instant formatting and the scan for temporary citations. With the first on and the second
// off, the boxes can be clicked but the field and stepper cannot.
void PreferencesDialogController::_updateGeneralTabInstantFormattingGroupBox() {
  const bool on = IsOn(m_generalEnableInstantFormattingCheckBox);
  if (m_generalScanUnformattedCheckBox) m_generalScanUnformattedCheckBox->setEnabled(on);
  if (m_generalScanChangesCheckBox) m_generalScanChangesCheckBox->setEnabled(on);
  const bool interval = on && IsOn(m_generalScanUnformattedCheckBox);
  if (m_generalScanIntervalTextField) m_generalScanIntervalTextField->setEnabled(interval);
  if (Stepper* s = m_generalInstantFormattingStepperButton.get()) s->setEnabled(interval);
  // A disabled label draws in the disabled text colour.
  if (m_generalInstantFormattingSecondsLabel)
    m_generalInstantFormattingSecondsLabel->setEnabled(on);
}

void PreferencesDialogController::onGeneralChangeInstantFormatting(pf::Object*) {
  _updateGeneralTabInstantFormattingGroupBox();
}

void PreferencesDialogController::onGeneralChangeScanUnformatted(pf::Object*) {
  _updateGeneralTabInstantFormattingGroupBox();
}

// Copies the stepper's number into the field, because the field is what SaveDialogData reads.
void PreferencesDialogController::onGeneralStep(pf::Object*) {
  if (Stepper* s = m_generalInstantFormattingStepperButton.get())
    if (m_generalScanIntervalTextField)
      m_generalScanIntervalTextField->setStringValue(PrefsText(std::to_string(s->intValue())));
}

// Finds the command by the title shown, since popup positions and item positions can differ. If
// two commands share a name, the first is returned. The pointer leads into m_items, so it must not
// be kept across a change to that list.
KeyboardPrefItem* PreferencesDialogController::_getKeyboardCurrentCommand() {
  pf::PopUpButton* popup = m_keyboardCommandPopupButton.get();
  if (!popup || popup->numberOfItems() == 0) return nullptr;
  const CString title = ToMFCString(popup->titleOfSelectedItem());
  for (KeyboardPrefItem& item : m_pData->m_keyboard.m_items)
    if (item.m_name == title) return &item;
  return nullptr;
}

void PreferencesDialogController::_updateKeyboardTabControls(const KeyboardPrefItem* item) {
  if (!item) return;
  // Clears all four labels first, so that a command without a description or shortcut does not
  // show those of the command before it. The new shortcut and its owner are blanked as well.
  for (const pf::Weak<pf::TextField>* f :
       {&m_keyboardDescriptionLabel, &m_keyboardCurrentShortcutTextField,
        &m_keyboardNewShortcutTextField, &m_keyboardAssignedToLabel})
    ShowText(*f, CString());
  if (!item->m_description.IsEmpty()) ShowText(m_keyboardDescriptionLabel, item->m_description);
  const CString current = MakeDescription(item->m_current);
  if (!current.IsEmpty()) ShowText(m_keyboardCurrentShortcutTextField, current);
}

// Records a shortcut while the Keyboard tab, identifier "2", is in front. Returning true swallows
// the key; returning false lets the window handle it. Recording fills m_captured and the labels,
// and no command changes until Assign is pressed.
bool PreferencesDialogController::filterKeyDown(const pf::Event& event) {
  TabbedView* tabs = m_preferencesTabView.get();
  const pf::TabViewItem* tab = tabs ? tabs->tabView().selectedTabViewItem() : nullptr;
  if (!tab || tab->identifier() != "2" || event.type != pf::EventType::KeyDown) return false;
  const std::uint64_t flags = event.modifierFlags;
  // Shift by itself is not enough, so plain typing, Return and Escape still work on this tab. The
  // function flag lets a key through but has no bit in the stored modifiers below.
  if ((flags &
       (pf::CommandKeyMask | pf::OptionKeyMask | pf::ControlKeyMask | pf::FunctionKeyMask)) == 0)
    return false;
  const std::uint16_t key = MapToKeyCode(event);
  if (key == 0) return false;
  Refloom::HotKey& captured = m_pData->m_keyboard.m_captured;
  captured.key = key;
  // Packs the modifiers as the shortcut data keeps them: Command and Shift together give 0x100 +
  // 0x200 = 0x300.
  captured.modifiers = static_cast<std::uint16_t>(
      ((flags & pf::CommandKeyMask) ? 0x100 : 0) | ((flags & pf::ShiftKeyMask) ? 0x200 : 0) |
      ((flags & pf::OptionKeyMask) ? 0x800 : 0) | ((flags & pf::ControlKeyMask) ? 0x1000 : 0));
  // The raw key code sits one byte up: code 0x7A is stored as 0x7A00. SameKey compares this value,
  // so the shift has to match the one in the stored shortcuts.
  captured.keyCode = static_cast<std::uint32_t>(event.keyCode) << 8;
  captured.extra =
      event.charactersIgnoringModifiers.empty() ? 0 : event.charactersIgnoringModifiers.front();
  const CString description = MakeDescription(captured);
  if (!description.IsEmpty()) ShowText(m_keyboardNewShortcutTextField, description);
  CString assigned;
  // Penwise's own commands are searched first and the word processor is asked when none of them
  // has the key. They hold the edited shortcuts, so a change made earlier in this dialog already
  // counts. An empty result clears the label.
  if (const KeyboardPrefItem* own = FindPenwiseBinding(m_pData->m_keyboard.m_items, captured))
    assigned = own->m_name;
  else
    assigned = FindWordBinding(captured);
  ShowText(m_keyboardAssignedToLabel, assigned);
  return true;
}

void PreferencesDialogController::onKeyboardChangeCommand(pf::Object*) {
  _updateKeyboardTabControls(_getKeyboardCurrentCommand());
}

// Gives the captured shortcut to the command in the popup. The change goes into the data at once,
// not when the dialog is saved.
void PreferencesDialogController::onKeyboardAssignButton(pf::Object*) {
  KeyboardPrefItem* current = _getKeyboardCurrentCommand();
  if (!current || current->m_name.IsEmpty()) return;
  const Refloom::HotKey& captured = m_pData->m_keyboard.m_captured;
  // A shortcut runs one command: whoever had it gives it up.
  for (KeyboardPrefItem& item : m_pData->m_keyboard.m_items)
    if (!item.m_name.IsEmpty() && item.m_current.key == captured.key &&
        item.m_current.modifiers == captured.modifiers)
      item.m_current = Refloom::HotKey{};
  // Has to come after the loop, which also clears this command if it already had the same
  // shortcut. Set earlier, the new value would be wiped again.
  current->m_current = captured;
  _updateKeyboardTabControls(current);
}

// An empty HotKey has key 0, so the refreshed label for the current shortcut stays blank.
void PreferencesDialogController::onKeyboardRemoveButton(pf::Object*) {
  KeyboardPrefItem* current = _getKeyboardCurrentCommand();
  if (!current) return;
  current->m_current = Refloom::HotKey{};
  _updateKeyboardTabControls(current);
}

// Goes through every item, the unnamed ones included, and then redraws the command on show.
void PreferencesDialogController::onKeyboardResetAllButton(pf::Object*) {
  for (KeyboardPrefItem& item : m_pData->m_keyboard.m_items)
    item.m_current = item.m_default;
  _updateKeyboardTabControls(_getKeyboardCurrentCommand());
}

// The labels are switched along with their fields, so the whole account section looks inactive
// while the desktop source is chosen.
void PreferencesDialogController::_updateApplicationTabControls(bool onlineChosen) {
  for (const pf::Weak<pf::TextField>* f :
       {&m_applicationOZWebURLTextField, &m_applicationOZWebEmailTextField,
        &m_applicationOZWebPasswordTextField, &m_applicationOZWebURLLabel,
        &m_applicationOZWebEmailLabel, &m_applicationOZWebPasswordLabel})
    if (*f) (*f)->setEnabled(onlineChosen);
}

// Follows the radio buttons as they are clicked; the stored source stays as it was until the
// dialog is saved.
void PreferencesDialogController::onApplicationChangePenwiseApplication(pf::Object*) {
  RadioGroup* source = m_applicationRadioGroup.get();
  _updateApplicationTabControls(source && source->selectedRow() == 1);
}

// Returns false, with the interval field focused, when the interval is not a whole number from 1
// to 3600. By then the first two settings are already in the data, while the rest are untouched.
// The interval is checked even when its field is disabled.
bool PreferencesDialogController::SaveDialogData() {
  CGeneralPrefsPage& g = m_pData->m_general;
  g.m_enableInstantFormatting = IsOn(m_generalEnableInstantFormattingCheckBox) ? 1 : 0;
  g.m_hideFieldCodes = IsOn(m_generalHideFieldCodesCheckBox) ? 1 : 0;
  if (!online()) {
    pf::TextField* interval = m_generalScanIntervalTextField.get();
    if (interval && !isValueInRange_max(interval->stringValue(), 1, 3600)) {
      if (pf::Window* w = window()) (void)w->makeFirstResponder(interval);
      return false;
    }
    g.m_openOnStart = IsOn(m_generalOpenOnStartCheckBox) ? 1 : 0;
    g.m_closeOnExit = IsOn(m_generalCloseOnExitCheckBox) ? 1 : 0;
    g.m_returnOnInsert = IsOn(m_generalReturnOnInsertCheckbox) ? 1 : 0;
    g.m_scanUnformatted = IsOn(m_generalScanUnformattedCheckBox) ? 1 : 0;
    g.m_scanChanges = IsOn(m_generalScanChangesCheckBox) ? 1 : 0;
    // The range check above has already accepted this text, so the conversion cannot overflow an
    // int.
    if (interval)
      g.m_scanInterval =
          static_cast<int>(std::strtol(PrefsUtf8(interval->stringValue()).c_str(), nullptr, 10));
    if (RadioGroup* figures = m_FiguresRadioGroup.get())
      m_pData->m_figure.m_figures = static_cast<int>(figures->selectedRow());
  }
  CApplicationPage& a = m_pData->m_application;
  // Must stay below the desktop block, because online() reads this value. If a user of the desktop
  // window chose row 1 and it were stored first, online() would turn true and the desktop settings
  // would be skipped.
  if (RadioGroup* source = m_applicationRadioGroup.get())
    a.m_activeSource = static_cast<int>(source->selectedRow());
  // The account fields are read whichever source is chosen, so an address typed earlier is kept
  // when the user goes back to the desktop source.
  if (m_applicationOZWebURLTextField)
    a.m_serverAddress = ToMFCString(m_applicationOZWebURLTextField->stringValue());
  if (m_applicationOZWebEmailTextField)
    a.m_email = ToMFCString(m_applicationOZWebEmailTextField->stringValue());
  if (m_applicationOZWebPasswordTextField)
    a.m_password = ToMFCString(m_applicationOZWebPasswordTextField->stringValue());
  return true;
}

// Goes by the tab's identifier, not its position. The online window has no tab "3", so its
// Application tab is third in line but still has identifier "4" and gets 5015. Without a selected
// tab the number is 0 and the default applies.
int PreferencesDialogController::GetHelpID() {
  TabbedView* tabs = m_preferencesTabView.get();
  const pf::TabViewItem* tab = tabs ? tabs->tabView().selectedTabViewItem() : nullptr;
  const int id = tab ? std::atoi(tab->identifier().c_str()) : 0;
  switch (id) {
    case 1:
      return online() ? 5030 : 5007;
    case 2:
      return 5008;
    case 3:
      return 5029;
    case 4:
      return 5015;
    default:
      return 5007;
  }
}

const pf::MethodTable& PreferencesDialogController::methods() const {
  using C = PreferencesDialogController;
  // Built once, on first use, on top of the base controller's methods. The names must match the
  // selectors given to the controls in BuildPreferences, or a click finds no method.
  static const auto table =
      pf::MethodTable::of<C>(ModalDialogController::classMethods())
          .action("onGeneralChangeInstantFormatting:", &C::onGeneralChangeInstantFormatting)
          .action("onGeneralChangeScanUnformatted:", &C::onGeneralChangeScanUnformatted)
          .action("onGeneralStep:", &C::onGeneralStep)
          .action("onKeyboardChangeCommand:", &C::onKeyboardChangeCommand)
          .action("onKeyboardAssignButton:", &C::onKeyboardAssignButton)
          .action("onKeyboardRemoveButton:", &C::onKeyboardRemoveButton)
          .action("onKeyboardResetAllButton:", &C::onKeyboardResetAllButton)
          .action("onApplicationChangePenwiseApplication:",
                  &C::onApplicationChangePenwiseApplication);
  return table;
}

// ---- the windows

namespace {

// The two nibs: the desktop one with every page, the online one without the scan settings,
// the desktop switches and the figures page.
bool BuildPreferences(pf::NibContext& nib, bool desktop) {
  auto& owner = nib.owner<PreferencesDialogController>();
  constexpr double kWidth = 580, kHeight = 440;
  // The window is made here and passed to the builder because it has to be a PreferencesWindow.
  // Its sendEvent is what lets the Keyboard tab see shortcuts first.
  auto window = nib.make<PreferencesWindow>(
      pf::Rect(0, 0, kWidth, kHeight),
      pf::WindowStyleTitled | pf::WindowStyleClosable | pf::WindowStyleResizable);
  DialogBuilder b(nib, owner, window, NSLoadString("Penwise Preferences"));
  auto tabs = nib.make<TabbedView>(pf::Rect(16, 56, kWidth - 32, kHeight - 72));
  tabs->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  b.content().addSubview(tabs);
  const pf::Rect page(0, 0, kWidth - 32, kHeight - 102);
  const double top = page.height() - 36;

  // General.
  auto general = nib.make<pf::View>(page);
  DialogBuilder g = b.in(*general);
  auto title = g.label(pf::Rect(16, top, 480, 20), pf::String(), "appTitle");
  auto version = g.label(pf::Rect(16, top - 22, 480, 20), pf::String(), "appVersion");
  auto copyright = g.label(pf::Rect(16, top - 44, 480, 20), pf::String(), "appCopyright");
  // In the online window these stay null, and so do the outlets connected from them below. The
  // controller tests each one or skips it when online() is true.
  pf::Ref<pf::Button> openOnStart, closeOnExit, returnOnInsert, scanUnformatted, scanChanges;
  pf::Ref<pf::TextField> interval, seconds;
  pf::Ref<Stepper> stepper;
  // A running position, so that the rows close up when the desktop ones are left out. With top at
  // 302 it starts at 222; the desktop rows take 84 and then 72, which puts the last check box at
  // 54, while the online window has it at 210.
  double y = top - 80;
  if (desktop) {
    openOnStart =
        g.checkBox(pf::Rect(16, y, 480, 20), NSLoadString("Start Refloom with the word processor"),
                   "", "openOnStart");
    closeOnExit =
        g.checkBox(pf::Rect(16, y - 24, 480, 20),
                   NSLoadString("Quit Refloom with the word processor"), "", "closeOnExit");
    returnOnInsert = g.checkBox(pf::Rect(16, y - 48, 480, 20),
                                NSLoadString("Come back to the document after inserting citations"),
                                "", "returnOnInsert");
    y -= 84;
  }
  auto instant = g.checkBox(pf::Rect(16, y, 480, 20), NSLoadString("Enable instant formatting"),
                            "onGeneralChangeInstantFormatting:", "enableInstantFormatting");
  if (desktop) {
    scanUnformatted = g.checkBox(pf::Rect(36, y - 24, 300, 20),
                                 NSLoadString("Find and format temporary citations every"),
                                 "onGeneralChangeScanUnformatted:", "scanUnformatted");
    interval = g.field(pf::Rect(340, y - 26, 60, 24), "scanInterval");
    stepper = nib.make<Stepper>(pf::Rect(404, y - 26, 40, 24));
    stepper->setIdentifier("scanIntervalStepper");
    // The selector must be in the controller's method table. The limits and the starting value are
    // set later, in LoadDialogData.
    stepper->setStepTarget(&owner, pf::Selector("onGeneralStep:"));
    general->addSubview(stepper);
    seconds = g.label(pf::Rect(450, y - 24, 80, 20), NSLoadString("seconds"), "seconds");
    scanChanges = g.checkBox(pf::Rect(36, y - 48, 400, 20),
                             NSLoadString("Format citations as they change"), "", "scanChanges");
    y -= 72;
  }
  auto hide = g.checkBox(pf::Rect(16, y - 12, 480, 20), NSLoadString("Hide field codes"), "",
                         "hideFieldCodes");
  tabs->addTab("1", NSLoadString("General"), general);

  // Keyboard.
  auto keyboard = nib.make<pf::View>(page);
  DialogBuilder k = b.in(*keyboard);
  k.label(pf::Rect(16, top, 140, 20), NSLoadString("Command:"));
  auto command = k.popup(pf::Rect(160, top - 4, 360, 26), "command", "onKeyboardChangeCommand:");
  auto description = k.label(pf::Rect(160, top - 50, 380, 40), pf::String(), "description");
  k.label(pf::Rect(16, top - 84, 140, 20), NSLoadString("Current shortcut:"));
  auto current = k.label(pf::Rect(160, top - 84, 200, 20), pf::String(), "currentShortcut");
  k.label(pf::Rect(16, top - 116, 140, 20), NSLoadString("Press new shortcut:"));
  // A label and not a text field: the shortcut is not typed into it but recorded by filterKeyDown,
  // which then writes its description here.
  auto pressed = k.label(pf::Rect(160, top - 116, 200, 20), pf::String(), "newShortcut");
  k.label(pf::Rect(16, top - 146, 140, 20), NSLoadString("Assigned to:"));
  auto assignedTo = k.label(pf::Rect(160, top - 146, 360, 20), pf::String(), "assignedTo");
  k.button(pf::Rect(160, top - 190, 100, 28), NSLoadString("Assign"), "onKeyboardAssignButton:", 0,
           nullptr, "assign");
  k.button(pf::Rect(268, top - 190, 100, 28), NSLoadString("Remove"), "onKeyboardRemoveButton:", 0,
           nullptr, "remove");
  k.button(pf::Rect(376, top - 190, 100, 28), NSLoadString("Reset All"),
           "onKeyboardResetAllButton:", 0, nullptr, "resetAll");
  tabs->addTab("2", NSLoadString("Keyboard"), keyboard);

  // Figures.
  pf::Ref<RadioGroup> figures;
  // The row order is stored as the setting: 0 keeps the figures in place, 1 puts them back.
  // Leaving out the page leaves a gap in the identifiers, which GetHelpID depends on.
  if (desktop) {
    auto figurePage = nib.make<pf::View>(page);
    figures = nib.make<RadioGroup>(pf::Rect(16, top - 50, 480, 60));
    figures->setIdentifier("figures");
    figures->addRow(NSLoadString("Keep the figures where they are when formatting"));
    figures->addRow(NSLoadString("Put the figures back where they were first placed"));
    figurePage->addSubview(figures);
    tabs->addTab("3", NSLoadString("Figures"), figurePage);
  }

  // Application.
  auto application = nib.make<pf::View>(page);
  DialogBuilder a = b.in(*application);
  // The first row is source 0 and the second source 1. Loading, saving and the enabling of the
  // account fields all use these numbers, so the rows cannot be swapped.
  auto source = nib.make<RadioGroup>(pf::Rect(16, top - 30, 480, 48));
  source->setIdentifier("source");
  source->addRow(NSLoadString("Refloom on this computer"));
  source->addRow(NSLoadString("Refloom online library"));
  source->setTarget(&owner);
  source->setAction(pf::Selector("onApplicationChangePenwiseApplication:"));
  application->addSubview(source);
  // The box spans top - 160 to top - 40 and frames the rows below. They are placed on the page,
  // not inside the box, so their coordinates count from the page as well.
  auto webBox = a.box(pf::Rect(16, top - 160, 500, 120), "onlineAccount");
  auto urlLabel = a.label(pf::Rect(32, top - 70, 120, 20), NSLoadString("Server address:"));
  auto url = a.field(pf::Rect(160, top - 72, 340, 24), "serverAddress");
  auto emailLabel = a.label(pf::Rect(32, top - 102, 120, 20), NSLoadString("E-mail address:"));
  auto email = a.field(pf::Rect(160, top - 104, 340, 24), "email");
  auto passwordLabel = a.label(pf::Rect(32, top - 134, 120, 20), NSLoadString("Password:"));
  auto password = a.secureField(pf::Rect(160, top - 136, 340, 24), "password");
  tabs->addTab("4", NSLoadString("Application"), application);
  tabs->selectTabAtIndex(0);

  b.foot({{NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"},
          {NSLoadString("OK"), "OnOK:", kDialogOK, u"\r", "ok"}},
         true);
  b.window().setDefaultResponse(kDialogOK);
  // The owner keeps weak pointers, so the views have to be kept alive by the window and not by the
  // controller. References left null for the online window become empty outlets here.
  nib.connect([&owner, b, tabs, title, version, copyright, openOnStart, closeOnExit, returnOnInsert,
               instant, scanUnformatted, interval, stepper, seconds, scanChanges, hide, command,
               description, current, pressed, assignedTo, figures, source, webBox, urlLabel, url,
               emailLabel, email, passwordLabel, password] {
    owner.setWindow(b.windowRef());
    owner.m_preferencesTabView = pf::Weak<TabbedView>(tabs.get());
    owner.m_generalAppTitleLabel = pf::Weak<pf::TextField>(title.get());
    owner.m_generalAppVersionLabel = pf::Weak<pf::TextField>(version.get());
    owner.m_generalAppCopyrightLabel = pf::Weak<pf::TextField>(copyright.get());
    owner.m_generalOpenOnStartCheckBox = pf::Weak<pf::Button>(openOnStart.get());
    owner.m_generalCloseOnExitCheckBox = pf::Weak<pf::Button>(closeOnExit.get());
    owner.m_generalReturnOnInsertCheckbox = pf::Weak<pf::Button>(returnOnInsert.get());
    owner.m_generalEnableInstantFormattingCheckBox = pf::Weak<pf::Button>(instant.get());
    owner.m_generalScanUnformattedCheckBox = pf::Weak<pf::Button>(scanUnformatted.get());
    owner.m_generalScanChangesCheckBox = pf::Weak<pf::Button>(scanChanges.get());
    owner.m_generalHideFieldCodesCheckBox = pf::Weak<pf::Button>(hide.get());
    owner.m_generalScanIntervalTextField = pf::Weak<pf::TextField>(interval.get());
    owner.m_generalInstantFormattingStepperButton = pf::Weak<Stepper>(stepper.get());
    owner.m_generalInstantFormattingSecondsLabel = pf::Weak<pf::TextField>(seconds.get());
    owner.m_keyboardCommandPopupButton = pf::Weak<pf::PopUpButton>(command.get());
    owner.m_keyboardDescriptionLabel = pf::Weak<pf::TextField>(description.get());
    owner.m_keyboardCurrentShortcutTextField = pf::Weak<pf::TextField>(current.get());
    owner.m_keyboardNewShortcutTextField = pf::Weak<pf::TextField>(pressed.get());
    owner.m_keyboardAssignedToLabel = pf::Weak<pf::TextField>(assignedTo.get());
    owner.m_FiguresRadioGroup = pf::Weak<RadioGroup>(figures.get());
    owner.m_applicationRadioGroup = pf::Weak<RadioGroup>(source.get());
    owner.m_applicationOZWebGroupBox = pf::Weak<pf::View>(webBox.get());
    owner.m_applicationOZWebURLLabel = pf::Weak<pf::TextField>(urlLabel.get());
    owner.m_applicationOZWebURLTextField = pf::Weak<pf::TextField>(url.get());
    owner.m_applicationOZWebEmailLabel = pf::Weak<pf::TextField>(emailLabel.get());
    owner.m_applicationOZWebEmailTextField = pf::Weak<pf::TextField>(email.get());
    owner.m_applicationOZWebPasswordLabel = pf::Weak<pf::TextField>(passwordLabel.get());
    owner.m_applicationOZWebPasswordTextField = pf::Weak<pf::TextField>(password.get());
  });
  return true;
}

}  // namespace

// The names must be the ones initFromNib chooses between. The flag tells the shared builder
// whether to add the desktop controls.
void RegisterPreferencesNibs(pf::NibRegistry& nibs) {
  nibs.add("RefloomPreferencesDialog",
           [](pf::NibContext& nib) { return BuildPreferences(nib, true); });
  nibs.add("RefloomWebPreferencesDialog",
           [](pf::NibContext& nib) { return BuildPreferences(nib, false); });
}

}  // namespace CocoaDialogs
