#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 106: import filter files.
// Its methods come with the subsystem that calls them.
class IFilterService : public Ovalith::IBase {};

}  // namespace Refloom
