#pragma once

#include "HVServices/IFormatServiceCallback.h"
#include "Ovalith/CBaseObject.h"
#include "foundation/Common/CStyledString.h"

// Fills a styled string with the text of a comment as the engine delivers it.
class CGetCommentStringCallback : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  // The target may be null; then nothing is filled.
  static CGetCommentStringCallback* CreateInstance(CStyledString* target) {
    return new CGetCommentStringCallback(target);
  }

  HVServices::HVResult OnBeginRecord() noexcept override { return 0; }
  HVServices::HVResult OnFormatText(const wchar_t* text,
                                    const TextAttributes& attributes) noexcept override;
  HVServices::HVResult OnEndRecord() noexcept override { return 0; }

 private:
  explicit CGetCommentStringCallback(CStyledString* target) : m_target(target) {}

  CStyledString* m_target;
};
