#pragma once

#include <string>
#include <vector>

#include "HVServices/IUIServiceNotifyCallback.h"
#include "Ovalith/CBasePtr.h"

namespace Refloom {

// A Tools-menu command that the engine registered: its title (UTF-8) and its action.
struct CPluginItem {
  std::string title;
  Ovalith::CBasePtr<HVServices::IUIServiceNotifyCallback> callback;
};

// The engine's Tools-menu commands, in registration order; an item's index is its menu
// item's identity.
extern std::vector<CPluginItem> gPluginItems;

}  // namespace Refloom
