#pragma once

#include "Controllers/ISettings.h"

namespace Controller {

// The settings of one part of a library window.
class ILibrarySettings : public ISettings {};

}  // namespace Controller
