#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "HVServices/Types.h"
#include "app/core/Window/TextEditWatch.h"
#include "app/library/Window/Dialogs/TypingStyleButtons.h"
#include "pf/MethodTable.h"
#include "pf/Weak.h"
#include "pf/ui/WindowController.h"

class LibraryDocument;
namespace pf {
class Button;
class NibRegistry;
class Notification;
class PopUpButton;
class SegmentedControl;
class TabView;
class TabViewItem;
class TextView;
}  // namespace pf

// A column of radio buttons of which one is on: the rows of a choice.
class OZRadioMatrix {
 public:
  void setCells(std::vector<pf::Ref<pf::Button>> cells);
  long numberOfRows() const { return static_cast<long>(m_cells.size()); }
  // The row that is on; -1 for none.
  long selectedRow() const;
  // Switches that row on and the others off.
  void selectCellAtRow(long row);
  // The row of a cell of this matrix; -1 for another object.
  long rowOfCell(const pf::Object* cell) const;
  pf::Button* cellAtRow(long row) const;

 private:
  std::vector<pf::Weak<pf::Button>> m_cells;
};

// The modal dialog of Change/Move/Copy Fields over the references a library window shows.
// Its first tab changes one field (text after or before it, the whole field replaced, the
// field cleared, or its case changed); its second moves or copies one field's text into
// another. It edits nothing itself: OK sends the change (ChangeFieldsRequest) or the move
// (MoveFieldsRequest) to the library's controllers, which warn, run it and report.
class OZChangeMoveFieldsController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "ChangeAndMoveFieldsDialog";
  static constexpr const char* kSelectAField = "Select a field...";
  // The typing styles of the text, in the order of activeStyles.
  using Style = TypingStyleButtons::Style;
  using enum TypingStyleButtons::Style;

  OZChangeMoveFieldsController();
  ~OZChangeMoveFieldsController() override;

  // Loads the window; false when it does not load.
  bool init();
  // Runs the dialog; after OK the request goes to the document's controllers.
  long doModal(LibraryDocument* document);

  void awakeFromNib() override;
  void initDialogItems();
  void loadInsertSpecialMenu();
  void loadChangeCasePopup();
  void enable_okbutton();
  std::int32_t getCase() const { return m_case; }
  bool userCancelled() const { return m_userCancelled; }
  std::int32_t currentTab() const { return m_currentTab; }
  const TypingStyleButtons::States& activeStyles() const { return m_activeStyles; }
  // The help topic: the selected tab's label, else the window's title.
  pf::String secretIdentity();

  void tabView_didSelectTabViewItem(pf::TabView& tabs, pf::TabViewItem* item);
  void textDidChange(const pf::Notification& notification);
  void textViewDidChangeSelection(const pf::Notification& notification);
  // Bold (trait 0) or italic (1) added to or removed from the selection or the typing.
  void changeTypingAttribute_beingAdded(int trait, bool added);

  // Actions.
  void onChangeField(pf::Object* sender);
  void onMoveFieldFrom(pf::Object* sender);
  void onMoveFieldTo(pf::Object* sender);
  void onInsertSpecial(pf::Object* sender);
  void onChangeWhereMatrixChanged(pf::Object* sender);
  void onMoveWhereMatrixChanged(pf::Object* sender);
  void onMoveOrCopyChanged(pf::Object* sender);
  void onCaseSelctionChanged(pf::Object* sender);
  void onTabChosen(pf::Object* sender);
  void onOKButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);
  void onHelpButton(pf::Object* sender);
  void onBoldButton(pf::Object* sender);
  void onItalicButton(pf::Object* sender);
  void onUnderlineButton(pf::Object* sender);
  void onPlainTextButton(pf::Object* sender);
  void onSuperscriptButton(pf::Object* sender);
  void onSubscriptButton(pf::Object* sender);

  // Outlets and their accessors.
  pf::PopUpButton* change_CasePopup() const { return m_casePopup.get(); }
  pf::PopUpButton* change_InFieldPopup() const { return m_inFieldPopup.get(); }
  pf::PopUpButton* move_FromPopup() const { return m_fromPopup.get(); }
  pf::PopUpButton* move_ToPopup() const { return m_toPopup.get(); }
  pf::PopUpButton* insertSpecial() const { return m_insertSpecial.get(); }
  pf::Button* move_DontMoveEmptyCheck() const { return m_dontMoveEmpty.get(); }
  pf::Button* change_SpaceAfterCheck() const { return m_spaceAfter.get(); }
  pf::Button* change_SpaceBeforeCheck() const { return m_spaceBefore.get(); }
  pf::Button* okButton() const { return m_okButton.get(); }
  pf::TextView* change_TextView() const { return m_textView.get(); }
  pf::TabView* tabView() const { return m_tabView.get(); }
  OZRadioMatrix& change_WhereMatrix() { return m_changeWhere; }
  OZRadioMatrix& move_WhereMatrix() { return m_moveWhere; }
  OZRadioMatrix& move_OrCopyMatrix() { return m_moveOrCopy; }

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  // Removes the prompt once the popup shows a field.
  void dropPlaceholder(pf::PopUpButton* popup);
  static bool showsField(const pf::PopUpButton* popup);
  bool textHasFocus() const;
  void showStyles();
  void switchOff(Style style);
  void finish(long code);

  pf::Weak<pf::PopUpButton> m_casePopup, m_inFieldPopup, m_fromPopup, m_toPopup, m_insertSpecial;
  pf::Weak<pf::Button> m_dontMoveEmpty, m_spaceAfter, m_spaceBefore, m_okButton;
  pf::Weak<pf::Button> m_boldButton, m_italicButton, m_underlineButton, m_plainButton,
      m_superscriptButton, m_subscriptButton;
  pf::Ref<pf::TextView> m_textView;
  pf::Weak<pf::TabView> m_tabView;
  pf::Weak<pf::SegmentedControl> m_tabBar;
  OZRadioMatrix m_changeWhere, m_moveWhere, m_moveOrCopy;
  std::int32_t m_currentTab = 0;
  std::int32_t m_case = 2;
  bool m_userCancelled = true;
  TypingStyleButtons::States m_activeStyles{};
  // The text view's edits and selection moves, while the dialog runs.
  TextEditWatch m_textEdits;

  friend class OZChangeMoveFieldsNib;
};
