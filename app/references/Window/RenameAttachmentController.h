#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "pf/Weak.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

// The Rename Attachment dialog: the current name of one stored file, edited by the user and
// checked on Rename (white space, refused characters, the extension, another attachment's
// name, the length); a refused name is explained and the dialog asks again.
class RenameAttachmentController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "RenameAttachment";
  static void registerNibs(pf::NibRegistry& nibs);

  // The field table's answers to the checks.
  struct Questions {
    std::function<bool(const std::wstring&)> isDuplicateAttachmentName;
    std::size_t maxLength = 0;
  };
  RenameAttachmentController(std::wstring filename, Questions questions);

  // The new name; nothing when the user cancelled or the dialog could not be made.
  std::optional<std::wstring> doModal();

  pf::TextField* nameField() const { return m_nameField.get(); }
  void onRename(pf::Object* sender);
  void onCancel(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  std::wstring m_filename;
  Questions m_questions;
  pf::Weak<pf::TextField> m_nameField;
};
