#pragma once

#include <new>
#include <string>

#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"

namespace HVServices {

// The plain implementation of IString that both sides create for out-parameters.
class IStringImp : public Ovalith::CBaseObject<IString> {
 public:
  // A copy of text (null: empty) with a count of 0; null when memory runs out.
  static IStringImp* CreateInstance(const char* text = nullptr) noexcept {
    try {
      return new IStringImp(text ? text : "");
    } catch (...) {
      return nullptr;
    }
  }

  HVResult assign(const char* text) noexcept override {
    try {
      m_text = text ? text : "";
      return kNoError;
    } catch (...) {
      return kErrMemory;
    }
  }
  const char* c_str() noexcept override { return m_text.c_str(); }
  std::int64_t length() noexcept override { return static_cast<std::int64_t>(m_text.size()); }

  const std::string& str() const noexcept { return m_text; }

 private:
  explicit IStringImp(std::string text) : m_text(std::move(text)) {}

  std::string m_text;
};

}  // namespace HVServices
