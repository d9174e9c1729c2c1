#pragma once

#include "Ovalith/IBase.h"

namespace Refloom {

// Extension 120: sync items of file attachments.
// Its methods come with the subsystem that calls them.
class IAttachmentsCursorExtension : public Ovalith::IBase {};

}  // namespace Refloom
