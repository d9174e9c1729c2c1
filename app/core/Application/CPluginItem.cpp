/*
 * Defines the single shared list that the header declares extern.
 */
#include "app/core/Application/CPluginItem.h"

namespace Refloom {

std::vector<CPluginItem> gPluginItems;

}  // namespace Refloom
