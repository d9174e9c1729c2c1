#pragma once

#include <map>
#include <string>

#include "Ovalith/CBaseObject.h"
#include "formats/transfer/ITransferDetails.h"

namespace Transfer {

// The transfer bag: an ordered map from wide key to wide text.
class ITransferDetailsImp : public ITransferDetails {
 public:
  // A new, empty bag with a count of 0; the first owning pointer takes the first
  // reference.
  static ITransferDetailsImp* CreateInstance();
  // A new bag holding what this one holds (pointer values name the same containers), for a
  // call that must not share its bag with the thread that goes on with this one.
  ITransferDetailsImp* Copy() const;

  std::int32_t GetInfo(const char* key, HVServices::IString** value) noexcept override;
  std::int32_t GetInfo(const wchar_t* key, HVServices::IWideString** value) noexcept override;
  std::int32_t GetInfo(const wchar_t* key, std::int64_t& value) noexcept override;
  std::int32_t GetInfo(const wchar_t* key, void** value) noexcept override;
  std::int32_t SetInfo(const char* key, const char* value) noexcept override;
  std::int32_t SetInfo(const wchar_t* key, const wchar_t* value) noexcept override;
  std::int32_t SetInfo(const wchar_t* key, void* value) noexcept override;
  std::int32_t SetInfo(const wchar_t* key, std::int64_t value) noexcept override;

 protected:
  ITransferDetailsImp() = default;

 private:
  // The stored text of a key, or null.
  const std::wstring* lookup(const wchar_t* key) const;

  std::map<std::wstring, std::wstring> m_values;
};

}  // namespace Transfer
