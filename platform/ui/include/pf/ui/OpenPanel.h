#pragma once

#include <vector>

#include "pf/Url.h"
#include "pf/ui/SavePanel.h"

namespace pf {

// The open panel: asks the user agent for existing files or folders. A choice that does
// not exist, is of a kind the panel does not choose, lies outside the allowed types, or
// is several files where one is asked for is a platform fault and keeps the panel open.
class OpenPanel : public SavePanel {
 public:
  OpenPanel();

  bool canChooseFiles() const { return canChooseFiles_; }
  void setCanChooseFiles(bool b) { canChooseFiles_ = b; }
  bool canChooseDirectories() const { return canChooseDirectories_; }
  void setCanChooseDirectories(bool b) { canChooseDirectories_ = b; }
  bool allowsMultipleSelection() const { return multiple_; }
  void setAllowsMultipleSelection(bool b) { multiple_ = b; }

  // The chosen files, in the order given (after OK).
  const std::vector<Url>& URLs() const { return urls_; }

 protected:
  Question::Kind questionKind() const override { return Question::Kind::OpenPanel; }
  String defaultPrompt() const override { return String(u"Open"); }
  bool accept(const Answer& a) override;
  Question question() const override;

 private:
  bool canChooseFiles_ = true;
  bool canChooseDirectories_ = false;
  bool multiple_ = false;
  std::vector<Url> urls_;
};

}  // namespace pf
