#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The error of a worker-queue call: a code, a message and a detail (narrow UTF-8 texts).
// Code 10000: the call was aborted; code 10001: the detail alone is the text to show.
class CThreadedTaskException : public std::exception {
 public:
  static constexpr std::int32_t kAborted = 10000;
  static constexpr std::int32_t kDetailIsMessage = 10001;

  CThreadedTaskException() = default;
  CThreadedTaskException(std::int32_t code, std::string message, std::string detail)
      : m_code(code), m_message(std::move(message)), m_detail(std::move(detail)) {}

  std::int32_t GetCode() const { return m_code; }
  const std::string& GetMessage() const { return m_message; }
  const std::string& GetDetail() const { return m_detail; }
  // For 10001 the detail; otherwise "Error: ", the code, a carriage return and the detail.
  std::wstring GetErrorMessage() const;

  const char* what() const noexcept override { return m_message.c_str(); }

 private:
  std::int32_t m_code = 0;
  std::string m_message;
  std::string m_detail;
};
