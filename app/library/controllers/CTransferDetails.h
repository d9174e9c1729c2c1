#pragma once

#include <map>
#include <string>

#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/ITransferDetails.h"

// The settings bag of the library controller's account requests until the
// sync client brings its own: every value held as wide text, pointers and
// integers as decimal digits, narrow keys and values as UTF-8.
class CTransferDetails : public Ovalith::CBaseObject<Transfer::ITransferDetails> {
 public:
  // A new bag with a count of 0.
  static CTransferDetails* CreateInstance() { return new CTransferDetails; }

  std::int32_t GetInfo(const char* key, std::string& value) noexcept override;
  std::int32_t GetInfo(const wchar_t* key, std::wstring& value) noexcept override;
  std::int32_t GetInfo(const wchar_t* key, std::int64_t& value) noexcept override;
  std::int32_t GetInfo(const wchar_t* key, void** value) noexcept override;
  std::int32_t SetInfo(const char* key, const char* value) noexcept override;
  std::int32_t SetInfo(const wchar_t* key, const wchar_t* value) noexcept override;
  std::int32_t SetInfo(const wchar_t* key, void* value) noexcept override;
  std::int32_t SetInfo(const wchar_t* key, std::int64_t value) noexcept override;

  // Forgets a value (a request must not reuse what the last one left).
  void Remove(const wchar_t* key) noexcept;

 private:
  CTransferDetails() = default;
  std::map<std::wstring, std::wstring> m_values;
};
