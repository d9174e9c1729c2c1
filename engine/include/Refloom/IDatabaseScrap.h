#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 131: records on the clipboard.
// Its methods come with the subsystem that calls them.
class IDatabaseScrap : public Ovalith::IBase {};

}  // namespace Refloom
