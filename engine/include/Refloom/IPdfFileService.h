#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 118: strings and DOIs of PDF files.
// Its methods come with the subsystem that calls them.
class IPdfFileService : public Ovalith::IBase {};

}  // namespace Refloom
