#pragma once

#include <filesystem>
#include <iosfwd>
#include <vector>

namespace pf::spell {
class SpellChecker;
}

// The dictionary loader (refloom-dictionary): each file it is given is read once, its terms
// are taught to the user's dictionary, and the count is said, in an alert on the display
// ("Lexiconv") or on the standard output without one. Answers the exit status: 0 when every
// file was read and taught, 1 when a file could not be read or the dictionary not written.
class OZLexiconvDelegate {
 public:
  explicit OZLexiconvDelegate(bool onDisplay) : m_onDisplay(onDisplay) {}
  int applicationDidFinishLaunching(const std::vector<std::filesystem::path>& files,
                                    pf::spell::SpellChecker& checker, std::ostream& out,
                                    std::ostream& errors);

 private:
  void say(const std::string& text, bool failure, std::ostream& out, std::ostream& errors);
  bool m_onDisplay;
};
