#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 119: sync items of figures.
// Its methods come with the subsystem that calls them.
class IRecordFigureExtension : public Ovalith::IBase {};

}  // namespace Refloom
