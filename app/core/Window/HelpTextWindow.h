#pragma once

#include <filesystem>
#include <string>

#include "pf/Ref.h"
#include "pf/ui/Window.h"

// The help read inside the program when the desktop has nothing to show it with: the
// alert that says what could not be opened and offers the help's text, and the window
// that shows that text.
class HelpTextWindow {
 public:
  static constexpr const char* kShowTextButton = "Show Help Text";

  // Tells the user that the help page could not be opened and offers its text; shows the
  // text in a window when the user takes the offer.
  static void offer(const std::filesystem::path& page);
  // The window of the help text, once shown; none before.
  static pf::Window* shown();
  // A help page's text: its headings, paragraphs and list items a line each, the markup
  // left out and the characters it names put in.
  static std::string textOfPage(const std::string& html);
};
