#pragma once

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"

namespace HVServices {

// A counted hold on an engine wide text.
using IWideStringPtr = Ovalith::CBasePtr<IWideString>;

}  // namespace HVServices
