#include "foundation/Common/CPreferenceBase.h"

#include <mutex>

namespace Common {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<const CPreferenceBase*> objects;
};

// Never destroyed: the program's preferences are global objects of other files,
// which may leave it after this file's objects are gone.
Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

}  // namespace

const wchar_t* const CPreferenceBase::sCompany = L"Orvik Ovalith";
const wchar_t* const CPreferenceBase::sApplication = L"Refloom";

CPreferenceBase::CPreferenceBase(const wchar_t* section, const wchar_t* key)
    : m_section(section ? section : L""), m_key(key ? key : L"") {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.objects.push_back(this);
}

CPreferenceBase::~CPreferenceBase() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::erase(r.objects, this);
}

std::vector<const CPreferenceBase*> CPreferenceBase::Registered() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.objects;
}

void CPreferenceBase::ForgetAll() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const CPreferenceBase* p : r.objects)
    const_cast<CPreferenceBase*>(p)->Forget();
}

bool CPreferenceBase::GetGlobalDefault(const wchar_t*, const wchar_t*, const wchar_t*,
                                       const wchar_t*, const wchar_t*, std::wstring& result) {
  result.clear();
  return false;
}

}  // namespace Common
