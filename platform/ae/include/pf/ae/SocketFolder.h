#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "pf/FourCC.h"

namespace pf::ae {

// Where this user's processes meet: $XDG_RUNTIME_DIR/refloom/ae, or /tmp/refloom-<uid>/ae when
// XDG_RUNTIME_DIR is unset. The folders are made with mode 0700 and must be real folders
// owned by this user; a folder that is not is refused, never used.
class SocketFolder {
 public:
  // The folder, made when missing; nullopt (and why, when asked) when it cannot be used.
  [[nodiscard]] static std::optional<std::filesystem::path> locate(std::string* why = nullptr);

  static std::filesystem::path pidSocket(const std::filesystem::path& folder, pid_t pid);
  static std::filesystem::path signatureSocket(const std::filesystem::path& folder,
                                               FourCC signature);
  static std::filesystem::path infoFile(const std::filesystem::path& folder, pid_t pid);
};

}  // namespace pf::ae
