#include "foundation/Common/CPreferenceBase.h"

namespace Common {

const wchar_t* const CPreferenceBase::sCompany = L"Orvik Ovalith";
const wchar_t* const CPreferenceBase::sApplication = L"Refloom";

CPreferenceBase::CPreferenceBase(const wchar_t* section, const wchar_t* key)
    : m_section(section ? section : L""), m_key(key ? key : L"") {}

CPreferenceBase::~CPreferenceBase() = default;

bool CPreferenceBase::GetGlobalDefault(const wchar_t*, const wchar_t*, const wchar_t*,
                                       const wchar_t*, const wchar_t*, std::wstring& result) {
  result.clear();
  return false;
}

}  // namespace Common
