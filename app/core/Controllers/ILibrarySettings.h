#pragma once

#include "app/core/Controllers/ISettings.h"

namespace Controller {

// The settings of one part of a library window.
class ILibrarySettings : public ISettings {};

}  // namespace Controller
