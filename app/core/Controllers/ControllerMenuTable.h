#pragma once

#include <cstdint>

namespace pf {
class Selector;
}

// The number by which a menu action travels to a controller: its selector's
// identity.
std::uint64_t MenuActionHandle(const pf::Selector& action);

// The menu id of a menu action (compared by identity); -1 for an action outside
// the menu table.
std::int64_t GCU_ConvertMenuID(std::uint64_t action);
