#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pf::word {
class Application;
}

// The statements of the word processor's do-script event that the stand-in runs, one per
// line: Documents("name").Close, RecentFiles(n).Delete, Documents.Add("path") and
// Documents.Open("path"), each optionally after "Application.". Strings are quoted with
// "" for a quote inside and may be joined with & and Chr(n).
class WordScript {
 public:
  explicit WordScript(pf::word::Application& app) : app_(app) {}
  // Runs every statement in order; answers empty, or why the first that failed did.
  std::string run(std::string_view text);

  // A path as the scripts give it: absolute, or HFS style ("tmp:My file.dotx", components
  // joined by ':' from the root, ':' in a name written as '/').
  static std::filesystem::path pathFromScript(const std::string& text);
  // The open documents' names, joined by " | ", for the log.
  std::string documentNames() const;

 private:
  std::string statement(std::string_view s);
  pf::word::Application& app_;
};
