#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "HVServices/Types.h"
#include "app/core/Window/TextEditWatch.h"
#include "app/library/Window/Dialogs/TypingStyleButtons.h"
#include "foundation/Common/CStyledString.h"
#include "pf/MethodTable.h"
#include "pf/Weak.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

class LibraryDocument;
namespace pf {
class Button;
class NibRegistry;
class PopUpButton;
class TextView;
}  // namespace pf

// The modal dialog of the Change Text command: a field (or any field, or the reference
// type), the text to find, a styled replacement with its own style buttons, and the match
// case, whole words and keep-capitals switches. Change sends one change-text request to
// the library's controllers (ChangeTextRequest::kCode), which do the work.
class OZChangeTextController : public pf::WindowController, public pf::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "ChangeTextDialog";
  // The typing styles of the replacement, in the order of activeStyles.
  using Style = TypingStyleButtons::Style;
  using enum TypingStyleButtons::Style;

  OZChangeTextController();
  ~OZChangeTextController() override;

  // Loads the window; false when it does not load.
  bool init();
  // Runs the dialog; after Change the request goes to the document's controllers.
  long doModal(LibraryDocument* document);

  void awakeFromNib() override;
  void initDialogItems();
  void controlTextDidChange(const pf::Notification& notification) override;
  void textViewDidChangeSelection(const pf::Notification& notification);
  void onChangeField(pf::Object* sender);
  void onChangeButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);
  void onInsertSpecial(pf::Object* sender);
  void onBoldButton(pf::Object* sender);
  void onItalicButton(pf::Object* sender);
  void onUnderlineButton(pf::Object* sender);
  void onPlainTextButton(pf::Object* sender);
  void onSuperscriptButton(pf::Object* sender);
  void onSubscriptButton(pf::Object* sender);

  // What Change stored for the request.
  HVServices::FieldID fieldID() const { return m_fieldID; }
  const std::wstring& strFieldName() const { return m_strFieldName; }
  bool bMatchCase() const { return m_bMatchCase; }
  bool bMatchWords() const { return m_bMatchWords; }
  bool bRetainCaps() const { return m_bRetainCaps; }
  HVServices::ReferenceTypeID oldRefType() const { return m_oldRefType; }
  HVServices::ReferenceTypeID newRefType() const { return m_newRefType; }
  std::wstring strFind() const;
  CStyledString strReplace() const;
  const TypingStyleButtons::States& activeStyles() const { return m_activeStyles; }

  // Outlets.
  pf::Weak<pf::PopUpButton> inPopup, insertSpecial;
  pf::Weak<pf::Button> matchCaseSwitch, matchWordsSwitch, retainCapsSwitch, changeButton;
  pf::Weak<pf::TextField> searchForTextField;
  pf::Weak<pf::TextView> changeToTextView;
  pf::Weak<pf::Button> boldButton, italicButton, underlineButton, plainTextButton,
      superscriptButton, subscriptButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  bool replacementHasFocus() const;
  void showStyles();
  void setStyle(Style style, bool on);
  void applyTrait(unsigned trait);
  void removeSubOrSuperscript(Style style);
  void updateChangeButton();

  HVServices::FieldID m_fieldID = 0;
  std::wstring m_strFieldName;
  bool m_bMatchCase = false;
  bool m_bMatchWords = false;
  bool m_bRetainCaps = false;
  HVServices::ReferenceTypeID m_oldRefType = 0;
  HVServices::ReferenceTypeID m_newRefType = 0;
  TypingStyleButtons::States m_activeStyles{};
  bool m_fieldChosen = false;
  // The replacement's selection moves, while the dialog runs.
  TextEditWatch m_replacementEdits;
};
