#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

// The library converter (refloom-convert): turns a library of one of the engine's older
// generations (1, 5 and 6) into a library of the current one, with every reference, group
// and attached file, as the program does when it opens such a library. The old library is
// only read. The converted one is made beside it ("NAME-Converted.ozk") unless another name
// is given, and only ever as a new file: an existing one is never replaced, and a failed
// conversion leaves nothing.
class AppDelegate {
 public:
  // Exit statuses.
  static constexpr int kConverted = 0;
  static constexpr int kRefused = 1;  // damaged, not a library, in the way, unwritable
  static constexpr int kBadCommandLine = 2;
  static constexpr int kCurrentAlready = 3;  // nothing to convert
  static constexpr int kNoEngine = 4;

  // The converted library's name when none is given.
  static std::filesystem::path convertedName(const std::filesystem::path& library);

  // Loads the engine, converts, says what came of it; answers the exit status.
  int applicationDidFinishLaunching(const std::filesystem::path& library,
                                    const std::optional<std::filesystem::path>& converted,
                                    std::ostream& out, std::ostream& errors);
};
