#pragma once

#include "Ovalith/CBaseObject.h"
#include "Refloom/IWideStyledString.h"
#include "foundation/Common/CStyledString.h"

namespace Refloom {

// A copy of one styled string, for the engine to read run by run.
class IWideStyledStringImp : public Ovalith::CBaseObject<IWideStyledString> {
 public:
  // A copy of text; null text gives the empty string without runs. Null when
  // memory runs out.
  static IWideStyledStringImp* CreateInstance(const CStyledString* text) noexcept;

  const wchar_t* c_str() noexcept override;
  std::int64_t length() noexcept override;
  std::int32_t count_style_runs() noexcept override;
  bool get_style_run(std::int32_t index, RunAttributes* attributes) noexcept override;
  void assign(const CStyledString& text) noexcept override;

 private:
  IWideStyledStringImp() = default;

  CStyledString m_text;
};

}  // namespace Refloom
