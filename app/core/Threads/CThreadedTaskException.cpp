#include "app/core/Threads/CThreadedTaskException.h"

#include "foundation/CPHelpers2.0/CStringZadedozod.h"
#include "pf/TextConversion.h"

namespace {

// UTF-8, or Windows Latin 1 when the text is not UTF-8.
std::wstring widen(const std::string& narrow) {
  return pf::utf8ToWideReplacing(pf::utf8OrCp1252ToUtf8(narrow));
}

}  // namespace

std::wstring CThreadedTaskException::GetErrorMessage() const {
  if (m_code == kDetailIsMessage) return widen(m_detail);
  return L"Error: " + std::to_wstring(m_code) + L"\r" + widen(m_detail);
}
