/*
 * Keeps settings in one map from wide key to wide text and converts on the way in and out, so a
 * value set through a narrow key can be read through the matching wide key. The integer read
 * builds on the text read, and the pointer read on the integer read. A pointer is stored as the
 * digits of its address, so the bag doesn't own the object, which must outlive its use. The
 * methods are noexcept and turn exceptions into kInfoFailed.
 */
#include "app/library/controllers/CTransferDetails.h"

#include <cstdlib>

#include "pf/TextConversion.h"

namespace {

std::wstring wideKey(const char* key) {
  return pf::utf8ToWideReplacing(key ? key : "");
}

}  // namespace

std::int32_t CTransferDetails::GetInfo(const char* key, std::string& value) noexcept {
  try {
    auto it = m_values.find(wideKey(key));
    if (it == m_values.end()) return Transfer::kInfoMissing;
    value = pf::wideToUtf8Replacing(it->second);
    return Transfer::kInfoPresent;
  } catch (...) {
    return Transfer::kInfoFailed;
  }
}

std::int32_t CTransferDetails::GetInfo(const wchar_t* key, std::wstring& value) noexcept {
  try {
    auto it = m_values.find(key ? key : L"");
    if (it == m_values.end()) return Transfer::kInfoMissing;
    value = it->second;
    return Transfer::kInfoPresent;
  } catch (...) {
    return Transfer::kInfoFailed;
  }
}

std::int32_t CTransferDetails::GetInfo(const wchar_t* key, std::int64_t& value) noexcept {
  std::wstring text;
  const std::int32_t rc = GetInfo(key, text);
  if (rc != Transfer::kInfoPresent) return rc;
  wchar_t* end = nullptr;
  const long long n = std::wcstoll(text.c_str(), &end, 10);
  // The whole text must be a number: "12x" or an empty text is a failure, not a missing value, and
  // the caller's value stays unchanged.
  if (text.empty() || (end && *end)) return Transfer::kInfoFailed;
  value = n;
  return Transfer::kInfoPresent;
}

std::int32_t CTransferDetails::GetInfo(const wchar_t* key, void** value) noexcept {
  std::int64_t n = 0;
  const std::int32_t rc = GetInfo(key, n);
  // A null value pointer is allowed and only asks whether a readable number is there.
  if (rc == Transfer::kInfoPresent && value)
    *value = reinterpret_cast<void*>(static_cast<std::intptr_t>(n));
  return rc;
}

std::int32_t CTransferDetails::SetInfo(const char* key, const char* value) noexcept {
  try {
    m_values[wideKey(key)] = pf::utf8ToWideReplacing(value ? value : "");
    return Transfer::kInfoPresent;
  } catch (...) {
    return Transfer::kInfoFailed;
  }
}

std::int32_t CTransferDetails::SetInfo(const wchar_t* key, const wchar_t* value) noexcept {
  try {
    // A null value is stored as empty text, so the key still counts as present; only Remove makes
    // it missing.
    m_values[key ? key : L""] = value ? value : L"";
    return Transfer::kInfoPresent;
  } catch (...) {
    return Transfer::kInfoFailed;
  }
}

std::int32_t CTransferDetails::SetInfo(const wchar_t* key, void* value) noexcept {
  return SetInfo(key, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(value)));
}

std::int32_t CTransferDetails::SetInfo(const wchar_t* key, std::int64_t value) noexcept {
  try {
    m_values[key ? key : L""] = std::to_wstring(value);
    return Transfer::kInfoPresent;
  } catch (...) {
    return Transfer::kInfoFailed;
  }
}

void CTransferDetails::Remove(const wchar_t* key) noexcept {
  try {
    m_values.erase(key ? key : L"");
  } catch (...) {
  }
}
