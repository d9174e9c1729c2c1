#pragma once

#include <cstdint>
#include <string>

// The key of a controller resource id: a string key of the application's
// localized table, or the name of a group-icon image; null for an id without one.
const char* ControllerResourceKey(std::int64_t resourceId);

// The localized text of a controller string id; an id without a key, or a key
// without an entry, gives "THIS IS NOT DEFINED" (an engine message shows its
// English text instead). False only when the lookup itself fails.
bool GCU_LoadString(std::int64_t stringId, std::wstring& text);

// The key of a resource id as the window side names it; empty for none.
std::wstring GCU_GetPlatformResourceID(std::int64_t resourceId);
