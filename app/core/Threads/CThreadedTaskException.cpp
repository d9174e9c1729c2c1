#include "app/core/Threads/CThreadedTaskException.h"

#include "foundation/CPHelpers2.0/CStringZadedozod.h"

namespace {

// UTF-8, or Windows Latin 1 when the text is not UTF-8.
std::wstring widen(const std::string& narrow) {
  using namespace Ovalith::CP;
  std::wstring out;
  if (CStringZadedozod::checked_to_wide(narrow, enc_utf8, 1252, out) == conversion_status::ok)
    return out;
  out.clear();
  if (CStringZadedozod::checked_to_wide(narrow, enc_ansi, 1252, out) == conversion_status::ok)
    return out;
  return CStringZadedozod(narrow, enc_utf8, 1252).wide();
}

}  // namespace

std::wstring CThreadedTaskException::GetErrorMessage() const {
  if (m_code == kDetailIsMessage) return widen(m_detail);
  return L"Error: " + std::to_wstring(m_code) + L"\r" + widen(m_detail);
}
