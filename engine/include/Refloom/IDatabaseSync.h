#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// The sync tracking of a library (extension 102).
// Its methods come with the subsystem that calls them.
class IDatabaseSync : public Ovalith::IBase {};

}  // namespace Refloom
