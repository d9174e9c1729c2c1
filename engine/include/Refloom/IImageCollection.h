#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// The figures of a library (extension 102).
// Its methods come with the subsystem that calls them.
class IImageCollection : public Ovalith::IBase {};

}  // namespace Refloom
