#pragma once

#include <string>

#include "HVServices/IWideString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"

namespace HVServices {

// The plain implementation of IWideString that both sides create for out-parameters.
class IWideStringImp : public Ovalith::CBaseObject<IWideString> {
 public:
  // A copy of text (null: empty) with a count of 0; null when memory runs out.
  static IWideStringImp* CreateInstance(const wchar_t* text = nullptr) noexcept {
    try {
      return new IWideStringImp(text ? text : L"");
    } catch (...) {
      return nullptr;
    }
  }

  HVResult assign(const wchar_t* text) noexcept override {
    try {
      m_text = text ? text : L"";
      return kNoError;
    } catch (...) {
      return kErrMemory;
    }
  }
  const wchar_t* c_str() noexcept override { return m_text.c_str(); }
  std::int64_t length() noexcept override { return static_cast<std::int64_t>(m_text.size()); }

  const std::wstring& str() const noexcept { return m_text; }

 private:
  explicit IWideStringImp(std::wstring text) : m_text(std::move(text)) {}

  std::wstring m_text;
};

}  // namespace HVServices
