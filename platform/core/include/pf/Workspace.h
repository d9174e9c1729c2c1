#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pf {

// Opens URLs and files with the desktop's handlers.
class Workspace {
 public:
  enum class OpenResult {
    Opened,
    Refused,    // not a URL we hand on (malformed, unsafe, or of a scheme we don't open)
    NoHandler,  // nothing on the system opened it
  };

  virtual ~Workspace() = default;
  [[nodiscard]] virtual OpenResult openURL(const std::string& url) = 0;
  [[nodiscard]] virtual OpenResult openFile(const std::filesystem::path& path) = 0;

  // The current runtime's workspace.
  static Workspace& shared();

  // A URL is handed on only when it is one well-formed argument: a scheme of http, https,
  // ftp, mailto or file, and no spaces or control characters.
  static bool isOpenableURL(std::string_view url);
  // A file URL for an absolute path, with the path percent-encoded.
  static std::string fileURL(const std::filesystem::path& absolutePath,
                             std::string_view fragment = {});
};

}  // namespace pf
