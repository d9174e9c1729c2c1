#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/Document.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

// Save As for the editors of styles, filters and connection files: the user types only a
// name; the folder is the type's custom content folder from the preferences, and writing
// into the application's own content folder is refused. Ends with 1 (save to fileURL) or 0.
class SaveAsController : public pf::WindowController, public pf::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "SaveAsDialog";

  // Null (and a log line) when the window cannot be made.
  static pf::Ref<SaveAsController> saveAsController(pf::Document& document);
  explicit SaveAsController(pf::Document& document);

  // How the sheet ends (the editor saves on 1).
  void setCompletion(std::function<void(long)> done) { m_completion = std::move(done); }

  // The file to write, its folder made; nothing for an empty name.
  std::optional<std::filesystem::path> fileURL() const;
  std::string extension() const;
  std::filesystem::path customContentFilePath() const;
  std::filesystem::path defaultContentFilePath() const;
  bool isAllowedCustomPath() const;
  bool isBuiltInConnection() const;
  pf::String defaultFolderMessage() const;
  pf::String defaultFolderInformativeText() const;
  pf::String replaceExistingInformativeText() const;
  pf::String replaceExistingMessageText(const pf::String& name) const;

  void awakeFromNib() override;
  void onOKButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);
  void controlTextDidChange(const pf::Notification& n) override { setControlState(); }
  void setControlState();
  // The name as stored (after the formatter).
  std::string fileName() const;

  pf::Weak<pf::TextField> staticTextField, fileNameField;
  pf::Weak<pf::Button> okButton, cancelButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;

 private:
  void endSheet(long code);

  pf::Weak<pf::Document> m_document;
  std::function<void(long)> m_completion;
};
