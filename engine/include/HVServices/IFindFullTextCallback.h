#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

// Told when a Find Full Text session that the engine started has ended; the
// text is the session's statistics in test mode, else empty.
class IFindFullTextCallback : public Ovalith::IBase {
 public:
  virtual void OnSessionEnded(HVResult code, const wchar_t* text) noexcept = 0;
};

}  // namespace HVServices
