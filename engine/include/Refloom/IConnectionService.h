#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 107: connection files, favourites, encodings and record syntaxes.
// Its methods come with the subsystem that calls them.
class IConnectionService : public Ovalith::IBase {};

}  // namespace Refloom
