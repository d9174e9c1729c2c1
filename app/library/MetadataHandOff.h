#pragma once

#include <filesystem>
#include <optional>

#include "pf/Value.h"

// The file through which the desktop's indexer gets a record's metadata from the running
// program: a property list in a folder only this user can enter ("refloom" in the user's
// runtime folder, else in ~/.cache), written under a fresh name opened with O_EXCL and
// O_NOFOLLOW and then renamed over the last one, so that no link planted there is followed
// and no other user reads the library's metadata.
class MetadataHandOff {
 public:
  static constexpr const char* kFileName = "ozmd";

  // The private folder, made when missing; nothing when no folder can be made safely
  // (it exists but is a link, belongs to another user or others may enter it).
  static std::optional<std::filesystem::path> Folder();
  // Writes the dictionary; the file's path, or nothing when it could not be written.
  static std::optional<std::filesystem::path> Write(const pf::Value& dictionary);
};
