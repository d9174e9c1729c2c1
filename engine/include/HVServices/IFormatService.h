#pragma once

#include "Ovalith/IBase.h"

namespace HVServices {

// Service 2: output-style names and formatting.
// Its methods come with the subsystem that calls them.
class IFormatService : public Ovalith::IBase {};

}  // namespace HVServices
