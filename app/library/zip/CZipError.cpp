/*
 * Keeps its own copy of the message, so that what() returns exactly the text given.
 */
#include "app/library/zip/CZipError.h"

#include <system_error>

CZipError::CZipError(const std::string& message)
    : std::ios_base::failure(message, std::make_error_code(std::io_errc::stream)),
      m_message(message) {}

const char* CZipError::what() const noexcept {
  return m_message.c_str();
}
