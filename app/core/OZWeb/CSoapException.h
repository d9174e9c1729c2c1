#pragma once

#include <stdexcept>
#include <string>

// The error of a web call: an HTTP status (407 when a proxy asks for
// authentication) or one of the client's own codes.
class CSoapException : public std::runtime_error {
 public:
  CSoapException(int errorCode, const std::string& message);

  int GetErrorCode() const { return m_errorCode; }

 private:
  int m_errorCode;
};
