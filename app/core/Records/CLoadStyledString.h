#pragma once

#include "HVServices/IFormatServiceCallback.h"
#include "Ovalith/CBaseObject.h"
#include "foundation/Common/CStyledString.h"

// Receives one field's formatted text from the engine: each piece becomes a
// run of the collected styled string.
class CLoadStyledString : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  static CLoadStyledString* CreateInstance() { return new CLoadStyledString(); }

  HVServices::HVResult OnBeginRecord() noexcept override { return 0; }
  HVServices::HVResult OnFormatText(const wchar_t* text,
                                    const TextAttributes& attributes) noexcept override;
  HVServices::HVResult OnEndRecord() noexcept override { return 0; }

  const CStyledString& Value() const { return m_value; }

  // The run element of a piece of text with the engine's attributes.
  static CStyleRunElement RunFor(int length, const TextAttributes& attributes);
  static TextAttributes AttributesOf(const CStyleRunElement& run);

 private:
  CLoadStyledString() = default;

  CStyledString m_value;
};
