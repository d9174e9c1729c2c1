#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace OZ::Store {

// The engine's result codes that the store produces. The numbers are the
// engine's public codes; callers outside the engine only ever see these.
namespace Code {
inline constexpr std::int16_t kOk = 0;
inline constexpr std::int16_t kGeneric = 23000;
inline constexpr std::int16_t kRecordChanged = 23001;  // changed elsewhere since it was read
inline constexpr std::int16_t kNotImplemented = 23004;
inline constexpr std::int16_t kNullParameter = 23005;
inline constexpr std::int16_t kBadIndex = 23006;
inline constexpr std::int16_t kNotFound = 23008;
inline constexpr std::int16_t kWritePermission = 23011;
inline constexpr std::int16_t kConversionReadOnly = 23012;
inline constexpr std::int16_t kVersionNotSupported = 23014;
inline constexpr std::int16_t kSharingViolation = 23015;  // open in another process
inline constexpr std::int16_t kFileAccessDenied = 23016;
inline constexpr std::int16_t kDatabaseError = 23018;
inline constexpr std::int16_t kDamaged = 23019;
inline constexpr std::int16_t kReadOnly = 23020;
inline constexpr std::int16_t kTermExists = 23021;
inline constexpr std::int16_t kReferenceLimit = 23043;
inline constexpr std::int16_t kCannotReplaceOpen = 23044;
inline constexpr std::int16_t kBusy = 23045;
inline constexpr std::int16_t kCannotCreateDataFolder = 23046;
inline constexpr std::int16_t kCancelled = 23047;
inline constexpr std::int16_t kDataFolderMissing = 23055;
inline constexpr std::int16_t kNameTooLong = 23056;
inline constexpr std::int16_t kDiskFull = 23057;
inline constexpr std::int16_t kDataFolderElsewhere = 23058;  // a link out of the library's folder
}  // namespace Code

// Outcome of a store operation: a code and, on failure, a message that names
// what went wrong in words a user can act on.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(std::int16_t code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status ok() { return {}; }
  static Status error(std::int16_t code, std::string message) { return {code, std::move(message)}; }

  bool isOk() const { return code_ == Code::kOk; }
  explicit operator bool() const { return isOk(); }
  std::int16_t code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  std::int16_t code_ = Code::kOk;
  std::string message_;
};

// A file's name as messages show it: between curly quotation marks.
inline std::string quotedName(const std::filesystem::path& p) {
  return "\u201C" + p.filename().string() + "\u201D";
}

}  // namespace OZ::Store
