#pragma once

#include <string>

#include "app/core/Common/Search/SearchSpec.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

class LibraryDocument;
class OZSearchControllerVendor;
class SGTableController;

namespace pf {
class NibContext;
class NibRegistry;
}  // namespace pf

// The dialog that names a smart group and sets its search, for a new group or an existing
// one: a name field over the criteria table of the search panel. Run modally, it ends with
// 1 when the user confirmed a name that is not blank and a search the table takes.
class SmartGroupsEditorController : public pf::WindowController, public pf::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "SmartGroupEdit";
  static void registerNibs(pf::NibRegistry& nibs);

  SmartGroupsEditorController();
  ~SmartGroupsEditorController() override;

  // Loads the window; false when it cannot be loaded. Editing keeps the group's search and
  // name; creating starts from the panel's default criteria.
  bool initWithDocument_isEditDialog_searchSpec_groupName(LibraryDocument* document,
                                                          bool isEditDialog,
                                                          const Common::SearchSpec& spec,
                                                          const std::wstring& name);
  // 1 when confirmed.
  long runModal();

  void awakeFromNib() override;
  void oOnBnClickedOk(pf::Object* sender);
  void oOnBnClickedCancel(pf::Object* sender);
  void controlTextDidChange(const pf::Notification& n) override;
  // The name, blanks and line ends trimmed, is not empty.
  bool validateGroupName() const;
  // The name as typed, untrimmed.
  std::wstring groupName() const;
  Common::SearchSpec searchSpec() const;

  pf::TextField* groupNameTextField() const { return m_groupNameTextField.get(); }
  pf::Button* okButton() const { return m_okButton.get(); }
  SGTableController* tableController() const { return m_tableController.get(); }

  const pf::MethodTable& methods() const override;

 private:
  friend struct SmartGroupEditNib;
  bool m_isEditDialog = false;
  Common::SearchSpec m_originalSearchSpec;
  std::wstring m_originalGroupName;
  pf::Weak<pf::TextField> m_groupNameTextField;
  pf::Weak<pf::Button> m_okButton, m_cancelButton;
  pf::Weak<pf::View> m_grid, m_panel;
  pf::Weak<LibraryDocument> m_document;
  pf::Ref<OZSearchControllerVendor> m_searchControllerVendor;
  pf::Ref<SGTableController> m_tableController;
};
