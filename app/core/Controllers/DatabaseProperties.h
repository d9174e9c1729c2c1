#pragma once

#include <cstdint>

// The library properties the application reads and writes through the engine's database
// extension (GetDatabaseProperty, SetDatabaseProperty, BusMsg::kGetDatabaseProperty). The
// values are fixed: they are stored in every library. Use the name, never the number.
namespace Controller::DatabaseProperty {

inline constexpr std::int32_t kDatabaseId = -1001;  // the library's own id
inline constexpr std::int32_t kWindowFrame = 9;     // the library window's frame
// The sync state of a library: the account it is bound to, the last sync time (ms since
// 1970), and how far it has taken the server's references, group sets and groups (USNs).
inline constexpr std::int32_t kSyncUser = 39;
inline constexpr std::int32_t kSyncState40 = 40;
inline constexpr std::int32_t kLastSyncTime = 41;
inline constexpr std::int32_t kReferencesUSN = 42;
inline constexpr std::int32_t kGroupSetsUSN = 47;
inline constexpr std::int32_t kGroupsUSN = 48;
inline constexpr std::int32_t kSyncState49 = 49;
inline constexpr std::int32_t kSharedGroups = 53;     // the shared groups of the shared group set
inline constexpr std::int32_t kSharedLibraryId = 50;  // a shared library's id
inline constexpr std::int32_t kLibraryOwner = 51;     // a shared library's owner, or its name
inline constexpr std::int32_t kOpenTabs = 62;         // the ids of the open tabs' groups
// The creates a sync sent whose answers it has not taken in (references and groups).
inline constexpr std::int32_t kSyncCreatesInFlight = 70;

}  // namespace Controller::DatabaseProperty
