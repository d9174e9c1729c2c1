#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 136: tells the engine that output styles changed.
// Its methods come with the subsystem that calls them.
class INotifyChangedStylesService : public Ovalith::IBase {};

}  // namespace Refloom
