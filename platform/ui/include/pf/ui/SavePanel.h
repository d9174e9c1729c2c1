#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pf/Answer.h"
#include "pf/Question.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Url.h"
#include "pf/Weak.h"
#include "pf/ui/Panel.h"

namespace pf {

class SavePanel;
class View;

// What a save or open panel's delegate (the window's delegate) may decide. nullopt: not
// implemented.
class OpenSavePanelDelegate {
 public:
  virtual ~OpenSavePanelDelegate() = default;
  // The name the user confirmed (last path component); the panel uses the answer instead.
  virtual std::optional<String> panel_userEnteredFilename_confirmed(SavePanel& panel,
                                                                    const String& filename,
                                                                    bool okFlag) {
    return std::nullopt;
  }
  // The full path about to be chosen; false keeps the panel open.
  virtual std::optional<bool> panel_isValidFilename(SavePanel& panel, const String& path) {
    return std::nullopt;
  }
  virtual std::optional<bool> panel_validateURL_error(SavePanel& panel, const Url& url,
                                                      std::string* error) {
    return std::nullopt;
  }
};

// The save panel: asks the user agent for a file to write. The chosen name goes through
// the delegate, gets the first allowed extension when it has none of them, is checked by
// the delegate, and replacing an existing file is confirmed; a refused name keeps the
// panel open, which asks the agent again.
class SavePanel : public Panel {
 public:
  SavePanel();
  ~SavePanel() override;

  const String& message() const { return message_; }
  void setMessage(const String& s) { message_ = s; }
  const String& prompt() const { return prompt_; }
  void setPrompt(const String& s) { prompt_ = s; }
  const String& nameFieldLabel() const { return nameLabel_; }
  void setNameFieldLabel(const String& s) { nameLabel_ = s; }

  // Extensions without the dot, or four-character type codes in single quotes ("'OZDB'").
  const std::vector<std::string>& allowedFileTypes() const { return allowedTypes_; }
  void setAllowedFileTypes(std::vector<std::string> types) { allowedTypes_ = std::move(types); }
  bool allowsOtherFileTypes() const { return allowsOtherTypes_; }
  void setAllowsOtherFileTypes(bool b) { allowsOtherTypes_ = b; }

  // The folder the panel shows (a path; empty: the agent's choice).
  const String& directory() const { return directory_; }
  void setDirectory(const String& path) { directory_ = path; }
  void setDirectoryURL(const Url& url);
  const String& nameFieldStringValue() const { return name_; }
  void setNameFieldStringValue(const String& name) { name_ = name; }

  bool canSelectHiddenExtension() const { return canSelectHiddenExtension_; }
  void setCanSelectHiddenExtension(bool b) { canSelectHiddenExtension_ = b; }
  bool isExtensionHidden() const { return extensionHidden_; }
  void setExtensionHidden(bool b) { extensionHidden_ = b; }
  bool canCreateDirectories() const { return canCreateDirectories_; }
  void setCanCreateDirectories(bool b) { canCreateDirectories_ = b; }

  View* accessoryView() const { return accessory_.get(); }
  void setAccessoryView(const Ref<View>& view);

  // 1 (OK) when a file was chosen, else 0.
  [[nodiscard]] virtual long runModal();

  // The chosen file (after OK).
  std::optional<Url> URL() const;
  String filename() const { return chosen_; }

  // Whether a file's extension or type code is among the allowed types (always, when
  // none are set).
  bool isAllowedFile(const std::filesystem::path& path) const;

 protected:
  virtual Question::Kind questionKind() const { return Question::Kind::SavePanel; }
  virtual String defaultPrompt() const { return String(u"Save"); }
  // Checks an answer; false keeps the panel open. Sets the chosen file on success.
  virtual bool accept(const Answer& a);
  OpenSavePanelDelegate* delegateInterface() const;
  void setChosen(const String& path) { chosen_ = path; }
  // The question put to the user agent.
  virtual Question question() const;

 private:
  String message_;
  String prompt_;
  String nameLabel_;
  std::vector<std::string> allowedTypes_;
  bool allowsOtherTypes_ = false;
  String directory_;
  String name_;
  bool canSelectHiddenExtension_ = false;
  bool extensionHidden_ = false;
  bool canCreateDirectories_ = true;
  Ref<View> accessory_;
  String chosen_;
};

}  // namespace pf
