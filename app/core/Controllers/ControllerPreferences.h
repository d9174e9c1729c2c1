#pragma once

#include <cstdint>

namespace Common {
class CPreferenceBase;
}

namespace Controller::PrivateToControllerImplementations {

// The typed preference object of a controller preference id, all in the
// section "Preferences": 0 "GroupPaneWidth" (integer, 200), and the
// confirmations ("T" while the program is to ask) 1 "ShowClearGroupDialog",
// 2 "ShowDeleteGroupDialog", 3 "ShowDeleteFromDialog", 4 "ShowDeleteGroupSet",
// 6 "ShowDeleteDialog". Null for any other id.
Common::CPreferenceBase* lookup_controller_preference(std::int64_t id);

}  // namespace Controller::PrivateToControllerImplementations
