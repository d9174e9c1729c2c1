// refloom-dictionary: teaches the user's dictionary the terms of term-list and spelling
// word files, as the desktop's "Open With" hands them over; says how many, in an alert
// on the display or on the standard output.
//
//   refloom-dictionary [--headless] FILE...
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/companions/Window/OZLexiconvDelegate.h"
#include "pf/Runtime.h"
#include "pf/spell/SpellChecker.h"

#ifdef REFLOOM_DISPLAY_MODULE
#include "pf/qt/Display.h"
#include "pf/qt/DisplayModule.h"
#endif

int main(int argc, char** argv) {
  bool headless = false;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--headless") {
      headless = true;
    } else if (a == "--help" || a == "-h") {
      std::cout << "usage: refloom-dictionary [--headless] FILE...\n";
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "refloom-dictionary: unknown argument: " << a << "\n"
                << "usage: refloom-dictionary [--headless] FILE...\n";
      return 2;
    } else {
      files.emplace_back(a);
    }
  }
  // Started without a file there is nothing to do.
  if (files.empty()) {
    std::cout << "usage: refloom-dictionary [--headless] FILE...\n";
    return 0;
  }
  pf::Runtime runtime;
  std::shared_ptr<void> display;
#ifdef REFLOOM_DISPLAY_MODULE
  if (!headless && pf::qt::Display::environmentHasDisplay()) {
    std::string why, platform;
    display = pf::qt::openDisplayModule(runtime, REFLOOM_DISPLAY_MODULE,
                                        REFLOOM_DISPLAY_MODULE_NAME, &why, &platform);
    if (!display) std::cerr << "refloom-dictionary: no display (" << why << ")\n";
  }
#endif
  OZLexiconvDelegate delegate(display != nullptr);
  return delegate.applicationDidFinishLaunching(files, pf::spell::SpellChecker::shared(), std::cout,
                                                std::cerr);
}
