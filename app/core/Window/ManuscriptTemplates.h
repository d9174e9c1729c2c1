#pragma once

#include <filesystem>
#include <optional>

#include "pf/Object.h"

// The menu command that makes a new word-processor document from a manuscript template:
// an open panel for the template, then the word processor (started with an empty
// placeholder document when it does not run) is asked to add a document from it.
class ManuscriptTemplates : public pf::Object {
 public:
  // The word processor's bundle identifier, by which the runtime's application launcher
  // lists its copies.
  static constexpr const char* kWordBundleIdentifier = "com.microsoft.Word";
  // The program of a copy that is a folder.
  static constexpr const char* kWordProgramName = "wordhost";

  ManuscriptTemplates();
  ~ManuscriptTemplates() override;

  void openTemplate(pf::Object* sender);

  // How long a started word processor may take to answer, in seconds.
  void setLaunchWait(double seconds) { launchWait_ = seconds; }
  // The placeholder of the last start, if any.
  const std::optional<std::filesystem::path>& lastPlaceholder() const { return placeholder_; }

  const pf::MethodTable& methods() const override;

 private:
  // The word processor's program: the first listed copy that exists.
  std::optional<std::filesystem::path> wordProgram() const;

  double launchWait_ = 10.0;
  std::optional<std::filesystem::path> placeholder_;
};
