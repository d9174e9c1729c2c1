#pragma once

#include <optional>
#include <string>

namespace pf {

// The well-known folders of the user and the machine, as the desktop's base
// directory conventions place them.
class KnownFolder {
 public:
  enum class Kind {
    Preferences,              // $XDG_CONFIG_HOME, else ~/.config
    ApplicationSupport,       // $XDG_DATA_HOME, else ~/.local/share
    Caches,                   // $XDG_CACHE_HOME, else ~/.cache
    Documents,                // ~/Documents
    Desktop,                  // ~/Desktop
    Temporary,                // $TMPDIR, else /tmp
    LocalApplications,        // /opt
    LocalApplicationSupport,  // /usr/local/share
    SharedData,               // /srv
  };

  // The folder's absolute path, created (with its parents) when missing and
  // `create` is set. Nothing when it cannot be found or made.
  [[nodiscard]] static std::optional<std::string> path(Kind kind, bool create);

  // The running program's file, and the folder that plays the application
  // bundle's part: the parent of the program's folder, which holds Resources/.
  [[nodiscard]] static std::optional<std::string> executable();
  [[nodiscard]] static std::optional<std::string> applicationBundle();
};

}  // namespace pf
