// refloom-convert: turns a library of one of the engine's older generations into a library
// of the current one.
//
//   refloom-convert LIBRARY [CONVERTED]
//
// Exit status: 0 converted, 1 refused (a damaged library, not a library, a name in the way,
// a folder that cannot be written), 2 a bad command line, 3 the library is current already,
// 4 the engine cannot be loaded.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/companions/AppDelegate.h"
#include "pf/Runtime.h"

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> library, converted;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << "usage: refloom-convert LIBRARY [CONVERTED]\n";
      return AppDelegate::kConverted;
    }
    if ((!a.empty() && a[0] == '-') || converted) {
      std::cerr << "refloom-convert: unexpected argument: " << a << "\n"
                << "usage: refloom-convert LIBRARY [CONVERTED]\n";
      return AppDelegate::kBadCommandLine;
    }
    (library ? converted : library) = std::filesystem::path(a);
  }
  if (!library) {
    std::cerr << "usage: refloom-convert LIBRARY [CONVERTED]\n";
    return AppDelegate::kBadCommandLine;
  }
  pf::Runtime runtime;
  return AppDelegate().applicationDidFinishLaunching(*library, converted, std::cout, std::cerr);
}
