#pragma once

#include <ios>
#include <string>

// Every failure of the archive classes: a stream failure (error code 1 of the
// stream category) whose text is the readable message alone, without the
// category's suffix, since callers show it to the user as it is.
class CZipError : public std::ios_base::failure {
 public:
  explicit CZipError(const std::string& message);

  const char* what() const noexcept override;

 private:
  std::string m_message;
};
