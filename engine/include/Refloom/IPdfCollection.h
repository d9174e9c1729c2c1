#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// The file attachments of a library (extension 102).
// Its methods come with the subsystem that calls them.
class IPdfCollection : public Ovalith::IBase {};

}  // namespace Refloom
