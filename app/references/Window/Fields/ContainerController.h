#pragma once

#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/ViewController.h"

class ContainerView;
class FieldPlayingTV;
class TiledContainerColumn;
namespace pf {
class Button;
class NibRegistry;
class PopUpButton;
class TextField;
}  // namespace pf

// The controller of one container row, made from the row template: three menus, a text field
// (replaced by the row's rich text view once the row is set) and buttons that add a row
// below this one or remove it.
class ContainerController : public pf::ViewController {
 public:
  static constexpr const char* kNibName = "ContainerTemplate";
  ContainerController();

  void addRow(pf::Object* sender);
  void removeRow(pf::Object* sender);
  // What the menus offer is the template's; choosing does nothing of its own.
  void menuHit(pf::Object*) {}

  // Held weakly: the column holds its rows, and each row its controller.
  TiledContainerColumn* table() const { return m_table.get(); }
  void setTable(TiledContainerColumn* table);
  ContainerView* container() const { return m_superView.get(); }
  // Stores the row, then puts the rich text view in the text field's place.
  void setContainer(ContainerView* row);
  void installTextView();

  pf::View* containerView() const { return m_containerView.get(); }
  pf::Button* addButton() const { return m_addButton.get(); }
  pf::Button* removeButton() const { return m_removeButton.get(); }
  pf::PopUpButton* menu(int which) const;
  // The text field of the template until installation, the row's text view after it.
  pf::View* textField() const { return m_textField.get(); }
  FieldPlayingTV* textView() const { return m_textView.get(); }

  pf::View* leftMostView() const;
  pf::View* rightMostView() const;
  pf::View* leftMostTextField() const { return textField(); }
  pf::View* righMostTextField() const { return textField(); }

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;

 private:
  pf::Weak<pf::View> m_containerView;
  pf::Weak<pf::Button> m_addButton;
  pf::Weak<pf::Button> m_removeButton;
  pf::Weak<pf::View> m_textField;
  pf::Weak<pf::PopUpButton> m_menu1;
  pf::Weak<pf::PopUpButton> m_menu2;
  pf::Weak<pf::PopUpButton> m_menu3;
  pf::Weak<TiledContainerColumn> m_table;
  pf::Weak<ContainerView> m_superView;
  pf::Ref<FieldPlayingTV> m_textView;
};
