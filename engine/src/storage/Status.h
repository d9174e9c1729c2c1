#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "HVServices/ResultCodes.h"

namespace OZ::Store {

// Outcome of a store operation: one of the engine's result codes
// (HVServices/ResultCodes.h) and, on failure, a message that names what went
// wrong in words a user can act on.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(std::int16_t code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status ok() { return {}; }
  static Status error(std::int16_t code, std::string message) { return {code, std::move(message)}; }

  bool isOk() const { return code_ == HVServices::kNoError; }
  explicit operator bool() const { return isOk(); }
  std::int16_t code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  std::int16_t code_ = HVServices::kNoError;
  std::string message_;
};

// A file's name as messages show it: between curly quotation marks.
inline std::string quotedName(const std::filesystem::path& p) {
  return "\u201C" + p.filename().string() + "\u201D";
}

}  // namespace OZ::Store
