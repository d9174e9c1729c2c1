#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "pf/MethodTable.h"
#include "pf/Weak.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Button;
class NibRegistry;
class Window;
}  // namespace pf

// What the rename sheet asks of the field table that opened it: whether another
// attachment of the reference bears a name, and the longest name it takes.
class RenameAttachmentFieldTable {
 public:
  virtual bool isDuplicateAttachmentName(const std::wstring& name) = 0;
  virtual std::size_t maxNewAttachmentNameLength() = 0;

 protected:
  ~RenameAttachmentFieldTable() = default;
};

// The sheet in which the user gives one attached file a new name. OK runs the checks of
// the name (trimmed, no refused character, the extension kept or the change confirmed, not
// the old name nor another attachment's, not too long), each refusal with its alert, and
// ends with 1 and the corrected name; a refused name keeps the sheet open.
class RenameAttachmentController : public pf::WindowController, public pf::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "RenameAttachmentDialog";
  static constexpr const char* kNibError = "Error loading Nib for Rename Attachment Dialog!";

  RenameAttachmentController();
  ~RenameAttachmentController() override;

  // Loads the window and keeps the name, the attachment's position and the table (which
  // outlives the sheet; may be null); false when the window does not load.
  bool initWithFilename_linkIndex_refItemTable(const std::wstring& filename, long linkIndex,
                                               RenameAttachmentFieldTable* table);
  void getNewFilename_linkIndex(std::wstring& filename, long& linkIndex) const;

  void awakeFromNib() override;
  void controlTextDidChange(const pf::Notification& notification) override;
  void checkOkButton();
  void onOkButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);
  void onHelpButton(pf::Object* sender);
  // Runs the checks on the name in place; true when it is accepted.
  bool checkFilename(std::wstring& name);
  pf::String getAlertTitle() const;

  // Runs the sheet on the parent window (modally here) and hands its code (1 OK, 0 Cancel)
  // to the completion.
  void beginSheetModalForWindow(pf::Window* parent, const std::function<void(long)>& completion);

  // Outlets.
  pf::Weak<pf::TextField> oldFilenameTextField, newFilenameTextField;
  pf::Weak<pf::Button> okButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void showAlert(const char* key, const std::wstring& argument);
  void endSheet(long code);

  std::wstring m_strOrigFilename;
  std::wstring m_strNewFilename;
  long m_linkIndex = 0;
  RenameAttachmentFieldTable* m_pRefItemTable = nullptr;
};
