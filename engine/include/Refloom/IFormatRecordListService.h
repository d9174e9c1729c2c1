#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 113: formats a record list through a callback.
// Its methods come with the subsystem that calls them.
class IFormatRecordListService : public Ovalith::IBase {};

}  // namespace Refloom
